// The field of a run as two colour maps on canvas: the potential and the field
// strength, with contour lines and the conductors drawn, a readout at the pointer
// and the peak field against the breakdown of air (3 MV/m) at a top voltage the
// user types.  Row 0 of the server's arrays is the floor; column 0 the axis.
"use strict";

const FieldMap = (() => {
  const METRIC = { mm: 0.1, cm: 1, m: 100 }; // centimetres per unit
  const IMPERIAL = { in: 1, ft: 12 }; // inches per unit
  const BREAKDOWN = { "kV/cm": 30, "kV/in": 76.2 };
  const ABOVE_BREAKDOWN = [0, 229, 255];
  const CONDUCTOR = [70, 70, 78];
  const MEASURING_CIRCLE = [142, 68, 173];
  const NO_VALUE = [255, 255, 255]; // a sample the field dump has no cell for
  // A perceptually even ramp (dark blue, teal, green, yellow), interpolated.
  const RAMP = [[68, 1, 84], [59, 82, 139], [33, 145, 140], [94, 201, 98], [253, 231, 37]];

  function colour(t) {
    const x = Math.min(1, Math.max(0, t)) * (RAMP.length - 1);
    const i = Math.min(RAMP.length - 2, Math.floor(x));
    const f = x - i;
    return RAMP[i].map((c, k) => Math.round(c + (RAMP[i + 1][k] - c) * f));
  }

  // The field's display unit and the factor from V per design unit to it.
  function fieldUnit(unit) {
    if (unit in METRIC) return { name: "kV/cm", perVoltPerUnit: 1 / METRIC[unit] / 1000 };
    return { name: "kV/in", perVoltPerUnit: 1 / (IMPERIAL[unit] || 1) / 1000 };
  }

  // "300 kV", "1.2MV", "50000" (volts) -> volts; NaN when not a voltage.
  function parseVoltage(text) {
    const m = String(text).trim().match(/^([0-9]*\.?[0-9]+(?:[eE][-+]?[0-9]+)?)\s*(k|M|)\s*V?$/);
    if (!m) return NaN;
    return Number(m[1]) * ({ k: 1e3, M: 1e6, "": 1 })[m[2]];
  }

  function voltsText(v) {
    return Math.abs(v) >= 1000 ? `${Number((v / 1000).toPrecision(6))} kV` : `${Number(v.toPrecision(6))} V`;
  }

  // A sample's kind as the node map gives it: 1 conductor, 0 free, -1 on the
  // measuring circle (a free node, whose field counts).
  function nodeKind(data, i, j) {
    const row = data.conductors && data.conductors[i];
    return row ? Number(row[j]) || 0 : 0;
  }

  // Marching squares: the segments where `grid` crosses `level`, in sample units.
  function contour(grid, level) {
    const segments = [];
    const rows = grid.length, cols = grid[0].length;
    for (let i = 0; i + 1 < rows; i++) {
      for (let j = 0; j + 1 < cols; j++) {
        const a = grid[i][j], b = grid[i][j + 1], c = grid[i + 1][j + 1], d = grid[i + 1][j];
        if (![a, b, c, d].every(Number.isFinite)) continue; // a corner without a value
        const corners = [[j, i, a], [j + 1, i, b], [j + 1, i + 1, c], [j, i + 1, d]];
        const points = [];
        for (let k = 0; k < 4; k++) {
          const [x1, y1, v1] = corners[k];
          const [x2, y2, v2] = corners[(k + 1) % 4];
          if ((v1 < level) !== (v2 < level)) {
            const f = (level - v1) / (v2 - v1);
            points.push([x1 + (x2 - x1) * f, y1 + (y2 - y1) * f]);
          }
        }
        if (points.length === 2) segments.push(points);
        else if (points.length === 4) segments.push([points[0], points[1]], [points[2], points[3]]);
      }
    }
    return segments;
  }

  // Where the map lies on its canvas: the room's half-section scaled to fit.
  function frame(canvas, data) {
    const { ctx, width, height } = Chart.prepare(canvas);
    const rows = data.potential.length, cols = data.potential[0].length;
    const bar = 70; // the colour bar and its labels, at the right
    const scale = Math.min((width - 8 - bar) / cols, (height - 8) / rows);
    const w = cols * scale, h = rows * scale;
    return { ctx, width, height, rows, cols, scale, x0: (width - bar - w) / 2, y0: (height - h) / 2, w, h };
  }

  // The colour bar beside a map: the ramp from `low` (bottom) to `high` (top).
  function colourBar(f, low, high) {
    const x = f.x0 + f.w + 10;
    for (let k = 0; k < f.h; k++) {
      const rgb = colour(1 - k / f.h);
      f.ctx.fillStyle = `rgb(${rgb[0]},${rgb[1]},${rgb[2]})`;
      f.ctx.fillRect(x, f.y0 + k, 12, 1.5);
    }
    f.ctx.fillStyle = "#333";
    f.ctx.font = "11px system-ui, sans-serif";
    f.ctx.textAlign = "left";
    f.ctx.textBaseline = "top";
    f.ctx.fillText(high, x + 15, f.y0);
    f.ctx.textBaseline = "bottom";
    f.ctx.fillText(low, x + 15, f.y0 + f.h);
  }

  function paint(canvas, data, valueColour, levels, grid, bar) {
    const f = frame(canvas, data);
    f.ctx.fillStyle = "#ffffff";
    f.ctx.fillRect(0, 0, f.width, f.height);
    const image = new ImageData(f.cols, f.rows);
    for (let i = 0; i < f.rows; i++) {
      for (let j = 0; j < f.cols; j++) {
        const kind = nodeKind(data, i, j);
        const rgb = kind === 1 ? CONDUCTOR : kind === -1 ? MEASURING_CIRCLE : valueColour(i, j);
        const o = ((f.rows - 1 - i) * f.cols + j) * 4; // the floor at the bottom
        image.data[o] = rgb[0];
        image.data[o + 1] = rgb[1];
        image.data[o + 2] = rgb[2];
        image.data[o + 3] = 255;
      }
    }
    const off = document.createElement("canvas");
    off.width = f.cols;
    off.height = f.rows;
    off.getContext("2d").putImageData(image, 0, 0);
    f.ctx.imageSmoothingEnabled = false;
    f.ctx.drawImage(off, f.x0, f.y0, f.w, f.h);
    f.ctx.strokeStyle = "rgba(255,255,255,0.8)";
    f.ctx.lineWidth = 1;
    f.ctx.beginPath();
    for (const level of levels) {
      for (const [[x1, y1], [x2, y2]] of contour(grid, level)) {
        f.ctx.moveTo(f.x0 + (x1 + 0.5) * f.scale, f.y0 + f.h - (y1 + 0.5) * f.scale);
        f.ctx.lineTo(f.x0 + (x2 + 0.5) * f.scale, f.y0 + f.h - (y2 + 0.5) * f.scale);
      }
    }
    f.ctx.stroke();
    f.ctx.strokeStyle = "#333";
    f.ctx.strokeRect(f.x0, f.y0, f.w, f.h);
    colourBar(f, bar[0], bar[1]);
    canvas.dataset.painted = `${f.cols}x${f.rows}`;
    return f;
  }

  // The server's view on one grid: the potential's samples (every `stride` cells
  // from the floor and the axis) with the node kinds on them, and the field
  // strength of the run's own dump, per volt of top voltage in volts per design
  // unit, put on the same samples.  The dump's samples start `field_offset` cells
  // in from the floor and the axis; each potential sample takes the field sample
  // nearest its cell, and none (null) where the dump has no cell (the axis, the
  // floor, the ceiling and the wall).  The peak is the server's: the largest
  // value of the whole dump and its cell.
  function normalise(view) {
    const stride = view.stride || 1;
    const offset = view.field_offset || 0;
    const cell = view.cell || 1;
    const sampled = view.field || [];
    const nearest = (n, length) => {
      const k = Math.round((n * stride - offset) / stride);
      return k >= 0 && k < length ? k : -1;
    };
    const field = view.potential.map((row, i) => {
      const k = nearest(i, sampled.length);
      return row.map((_, j) => {
        const l = k < 0 ? -1 : nearest(j, sampled[k].length);
        return l < 0 ? null : sampled[k][l];
      });
    });
    const peak = view.peak_field;
    return {
      unit: view.unit || "",
      cell,
      stride,
      xsize: view.xsize,
      ysize: view.ysize,
      potential: view.potential,
      field,
      conductors: view.conductors && view.conductors.length === view.potential.length ? view.conductors : null,
      peak: peak ? { value: peak.value, height: peak.y * cell, radius: peak.x * cell } : null,
    };
  }

  // A sample's height and radius in the design's unit.
  function place(data, i, j) {
    return { height: i * data.stride * data.cell, radius: j * data.stride * data.cell };
  }

  // Paints both maps for a top voltage (volts); returns the peak's report lines.
  function show(data, topVoltage, potentialCanvas, fieldCanvas) {
    const unit = fieldUnit(data.unit);
    const breakdown = BREAKDOWN[unit.name];
    const toDisplay = (v) => v * topVoltage * unit.perVoltPerUnit;
    paint(potentialCanvas, data, (i, j) => colour(data.potential[i][j]), [0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9], data.potential,
      ["0 V", voltsText(topVoltage)]);
    if (!data.peak) {
      delete fieldCanvas.dataset.painted;
      Chart.prepare(fieldCanvas).ctx.clearRect(0, 0, fieldCanvas.width, fieldCanvas.height);
      return { lines: ["The run left no field strength dump (soutput.csv)."], above: 0, peak: null, unit: unit.name, breakdown };
    }
    const peakE = toDisplay(data.peak.value);
    // The field on a logarithmic scale over three decades below the peak, or up
    // to the breakdown where that lies within a decade above it.
    const hi = peakE < breakdown && breakdown <= 10 * peakE ? breakdown : Math.max(peakE, 1e-12);
    const lo = hi / 1e3;
    const logField = data.field.map((row) => row.map((v) => (v === null ? NaN : Math.log10(Math.max(toDisplay(v), lo)))));
    // Counted as the peak is found: every sample with a value, conductors' too.
    const above = data.field.reduce((n, row) => n + row.filter((v) => v !== null && toDisplay(v) > breakdown).length, 0);
    paint(fieldCanvas, data, (i, j) => {
      const v = data.field[i][j];
      if (v === null) return NO_VALUE;
      const e = toDisplay(v);
      if (e > breakdown) return ABOVE_BREAKDOWN;
      return colour((Math.log10(Math.max(e, lo)) - Math.log10(lo)) / 3);
    }, [Math.log10(hi) - 0.5, Math.log10(hi) - 1, Math.log10(hi) - 2], logField,
    [String(Number(lo.toPrecision(3))), String(Number(hi.toPrecision(3)))]);
    const where = data.peak;
    const len = (v) => Drawing.length(v, data.cell);
    const lines = [`Peak field ${Number(peakE.toPrecision(6))} ${unit.name} at height ${len(where.height)} ${data.unit}, radius ${len(where.radius)} ${data.unit} (breakdown of air: ${breakdown} ${unit.name})`];
    if (peakE > breakdown) {
      lines.push(`ABOVE the breakdown strength of air: ${above} samples of the half-section exceed ${breakdown} ${unit.name} - expect breakout there at this top voltage.`);
    } else {
      const share = (100 * peakE) / breakdown;
      lines.push(`Below the breakdown strength of air: the peak is ${share >= 0.01 ? share.toFixed(2) + "%" : "less than 0.01%"} of it; top voltage ${voltsText(topVoltage)}.`);
    }
    return { lines, above, peak: peakE, unit: unit.name, breakdown };
  }

  // V and E at a pointer position over either canvas, or null outside the map.
  function readout(canvas, data, topVoltage, event) {
    const f = frame(canvas, data);
    const rect = canvas.getBoundingClientRect();
    const x = event.clientX - rect.left, y = event.clientY - rect.top;
    const j = Math.floor((x - f.x0) / f.scale);
    const i = Math.floor((f.y0 + f.h - y) / f.scale);
    if (i < 0 || j < 0 || i >= f.rows || j >= f.cols) return null;
    const unit = fieldUnit(data.unit);
    const where = place(data, i, j);
    const len = (v) => Drawing.length(v, data.cell);
    const kind = nodeKind(data, i, j);
    const v = data.field[i][j];
    const e = v === null ? "none in the dump" : `${Number((v * topVoltage * unit.perVoltPerUnit).toPrecision(4))} ${unit.name}`;
    return `height ${len(where.height)} ${data.unit}, radius ${len(where.radius)} ${data.unit}: ` +
      `V = ${voltsText(data.potential[i][j] * topVoltage)}, E = ${e}` +
      (kind === 1 ? " (conductor)" : kind === -1 ? " (on the measuring circle)" : "");
  }

  return { show, readout, normalise, parseVoltage, contour, fieldUnit };
})();
