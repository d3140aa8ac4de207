// The winding's own resonance: f1, f3, f5 of the design's winding from its
// sections' field and inductances (POST /api/resonance), the difference of f1 to
// orvalix's F of the last run, and a chart of V and I along the winding per mode.
"use strict";

(() => {
  const $ = (id) => document.getElementById(id);
  const COLOURS = { voltage: "#1f6fb2", current: "#c0392b" };

  // One mode's V and I against the position from the base, on one canvas.
  function drawMode(canvas, positions, mode, unit) {
    const { ctx, width, height } = Chart.prepare(canvas);
    const left = 52, right = 16, top = 22, bottom = 38;
    const plotW = width - left - right, plotH = height - top - bottom;
    ctx.clearRect(0, 0, width, height);
    ctx.fillStyle = "#ffffff";
    ctx.fillRect(0, 0, width, height);
    ctx.font = "12px system-ui, sans-serif";
    const values = mode.voltage.concat(mode.current);
    const xt = Chart.ticks(positions[0], positions[positions.length - 1], 6);
    const yt = Chart.ticks(Math.min(0, ...values), Math.max(...values), 4);
    const px = (x) => left + ((x - xt.lo) / (xt.hi - xt.lo)) * plotW;
    const py = (y) => top + plotH - ((y - yt.lo) / (yt.hi - yt.lo)) * plotH;
    ctx.strokeStyle = "#e3e6ea";
    ctx.fillStyle = "#444";
    ctx.textAlign = "right";
    ctx.textBaseline = "middle";
    for (const v of yt.values) {
      ctx.beginPath();
      ctx.moveTo(left, py(v));
      ctx.lineTo(left + plotW, py(v));
      ctx.stroke();
      ctx.fillText(String(Number(v.toFixed(6))), left - 6, py(v));
    }
    ctx.textAlign = "center";
    ctx.textBaseline = "top";
    for (const v of xt.values) {
      ctx.beginPath();
      ctx.moveTo(px(v), top);
      ctx.lineTo(px(v), top + plotH);
      ctx.stroke();
      ctx.fillText(String(Number(v.toFixed(6))), px(v), top + plotH + 4);
    }
    ctx.strokeStyle = "#888";
    ctx.strokeRect(left, top, plotW, plotH);
    ctx.fillStyle = "#222";
    ctx.fillText(`position from the base (${unit})`, left + plotW / 2, height - 16);
    ctx.textAlign = "left";
    ctx.textBaseline = "bottom";
    ctx.fillText(`${mode.name} = ${mode.frequency_khz} kHz`, left, top - 4);
    let at = left + plotW;
    ctx.textAlign = "right";
    for (const [key, name] of [["current", "I (1 at the base)"], ["voltage", "V (1 at the top)"]]) {
      ctx.fillStyle = COLOURS[key];
      ctx.fillText(name, at, top - 4);
      at -= ctx.measureText(name).width + 14;
      ctx.strokeStyle = COLOURS[key];
      ctx.lineWidth = 2;
      ctx.setLineDash(key === "current" ? [6, 4] : []);
      ctx.beginPath();
      mode[key].forEach((y, i) => (i === 0 ? ctx.moveTo(px(positions[i]), py(y)) : ctx.lineTo(px(positions[i]), py(y))));
      ctx.stroke();
    }
    ctx.setLineDash([]);
    ctx.lineWidth = 1;
    canvas.dataset.points = String(positions.length);
    canvas.dataset.mode = mode.name;
  }

  // orvalix's F of the open design's last run, in hertz, or NaN.
  function lastFrequency() {
    const run = studio.current ? studio.runs[studio.current] : null;
    const last = run && (run.result || run.passes[run.passes.length - 1]);
    return last ? Number(last.frequency_hz) : NaN;
  }

  async function resonance() {
    const state = $("resonance-state");
    $("resonance-calc").disabled = true;
    state.textContent = "Calculating the modes…";
    const opened = studio.opened;
    let worked;
    try {
      worked = await api("POST", "/api/resonance", { answers: answers() });
    } catch (e) {
      if (opened !== studio.opened) return; // another design is open now
      state.textContent = e.message;
      $("resonance-modes").replaceChildren();
      $("resonance-charts").replaceChildren();
      $("resonance-calc").disabled = false;
      return;
    }
    if (opened !== studio.opened) return;
    $("resonance-calc").disabled = false;
    const f = lastFrequency();
    const items = worked.modes.map((mode, k) => {
      const li = document.createElement("li");
      li.dataset.mode = mode.name;
      let text = `${mode.name} = ${mode.frequency_khz} kHz`;
      if (k > 0) text += ` (${(mode.frequency_hz / worked.modes[0].frequency_hz).toFixed(3)} × f1)`;
      if (k === 0 && f > 0) {
        const difference = 100 * (mode.frequency_hz / f - 1);
        text += `, ${difference >= 0 ? "+" : "−"}${Math.abs(difference).toFixed(2)} % against orvalix's F = ${(f / 1000).toFixed(2)} kHz`;
      } else if (k === 0) {
        text += " (Calculate the design for orvalix's F beside it)";
      }
      li.textContent = text;
      return li;
    });
    $("resonance-modes").replaceChildren(...items);
    const charts = worked.modes.map((mode) => {
      const canvas = document.createElement("canvas");
      canvas.width = 560;
      canvas.height = 200;
      canvas.className = "resonance-chart";
      canvas.setAttribute("aria-label", `V and I along the winding, ${mode.name}`);
      return canvas;
    });
    $("resonance-charts").replaceChildren(...charts);
    worked.modes.forEach((mode, k) => drawMode(charts[k], worked.positions, mode, worked.unit));
    state.textContent = `${worked.sections} sections, array size ${worked.array_size}; ` +
      `Les = ${worked.series_inductance_mh} mH, Ces = ${worked.series_capacitance_pf} pF at the base` +
      (worked.warnings.length ? `. ${worked.warnings.join(" ")}` : "");
  }

  // Another design opened: the modes of the last one go.
  function reset() {
    $("resonance-state").textContent = "";
    $("resonance-modes").replaceChildren();
    $("resonance-charts").replaceChildren();
    $("resonance-calc").disabled = false;
  }

  window.addEventListener("load", () => {
    $("resonance-calc").addEventListener("click", resonance);
  });
  document.addEventListener("design-switched", reset);
})();
