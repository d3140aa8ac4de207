// Line charts on a canvas: the pass chart (C against the pass) and the sweep's
// chart (F against the varied answer).  No library: axes with round ticks, the
// points joined, an optional horizontal mark (the target frequency).
"use strict";

const Chart = (() => {
  // Round tick values covering [lo, hi], about `count` of them.
  function ticks(lo, hi, count) {
    if (!(hi > lo)) {
      const pad = Math.abs(lo) > 0 ? Math.abs(lo) * 0.01 : 1;
      lo -= pad;
      hi += pad;
    }
    const raw = (hi - lo) / Math.max(1, count);
    const power = Math.pow(10, Math.floor(Math.log10(raw)));
    const step = [1, 2, 2.5, 5, 10].map((m) => m * power).find((s) => s >= raw);
    const first = Math.floor(lo / step) * step;
    const last = Math.ceil(hi / step) * step;
    const values = [];
    for (let v = first; v <= last + step * 1e-9; v += step) values.push(Number(v.toPrecision(12)));
    return { lo: first, hi: last, step, values };
  }

  function label(v, step) {
    const decimals = Math.max(0, -Math.floor(Math.log10(step) + 1e-9));
    return v.toFixed(Math.min(decimals, 6));
  }

  // Fits the canvas's backing store to its CSS size on screens of any density.
  function prepare(canvas) {
    const ratio = window.devicePixelRatio || 1;
    const width = canvas.clientWidth || canvas.width;
    const height = canvas.clientHeight || canvas.height;
    if (canvas.width !== Math.round(width * ratio) || canvas.height !== Math.round(height * ratio)) {
      canvas.width = Math.round(width * ratio);
      canvas.height = Math.round(height * ratio);
    }
    const ctx = canvas.getContext("2d");
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    return { ctx, width, height };
  }

  // points: [[x, y], ...]; options: xLabel, yLabel, mark {y, label}, highlight [x, y].
  function draw(canvas, points, options) {
    const { ctx, width, height } = prepare(canvas);
    const opts = options || {};
    ctx.clearRect(0, 0, width, height);
    ctx.fillStyle = "#ffffff";
    ctx.fillRect(0, 0, width, height);
    canvas.dataset.points = String(points.length);
    const left = 78, right = 28, top = 14, bottom = 40;
    const plotW = width - left - right, plotH = height - top - bottom;
    ctx.font = "12px system-ui, sans-serif";
    if (points.length === 0) {
      ctx.fillStyle = "#777";
      ctx.fillText(opts.empty || "No points yet.", left, top + plotH / 2);
      return;
    }
    const xs = points.map((p) => p[0]);
    const ys = points.map((p) => p[1]);
    if (opts.mark && Number.isFinite(opts.mark.y)) ys.push(opts.mark.y);
    const xt = ticks(Math.min(...xs), Math.max(...xs), 6);
    const yt = ticks(Math.min(...ys), Math.max(...ys), 5);
    const px = (x) => left + ((x - xt.lo) / (xt.hi - xt.lo)) * plotW;
    const py = (y) => top + plotH - ((y - yt.lo) / (yt.hi - yt.lo)) * plotH;

    ctx.strokeStyle = "#e3e6ea";
    ctx.fillStyle = "#444";
    ctx.lineWidth = 1;
    ctx.textAlign = "right";
    ctx.textBaseline = "middle";
    for (const v of yt.values) {
      ctx.beginPath();
      ctx.moveTo(left, py(v));
      ctx.lineTo(left + plotW, py(v));
      ctx.stroke();
      ctx.fillText(label(v, yt.step), left - 6, py(v));
    }
    ctx.textAlign = "center";
    ctx.textBaseline = "top";
    for (const v of xt.values) {
      ctx.beginPath();
      ctx.moveTo(px(v), top);
      ctx.lineTo(px(v), top + plotH);
      ctx.stroke();
      ctx.fillText(label(v, xt.step), px(v), top + plotH + 4);
    }
    ctx.strokeStyle = "#888";
    ctx.strokeRect(left, top, plotW, plotH);
    ctx.fillStyle = "#222";
    if (opts.xLabel) ctx.fillText(opts.xLabel, left + plotW / 2, height - 16);
    if (opts.yLabel) {
      ctx.save();
      ctx.translate(12, top + plotH / 2);
      ctx.rotate(-Math.PI / 2);
      ctx.textBaseline = "middle";
      ctx.fillText(opts.yLabel, 0, 0);
      ctx.restore();
    }

    if (opts.mark && Number.isFinite(opts.mark.y)) {
      ctx.strokeStyle = "#c0392b";
      ctx.setLineDash([6, 4]);
      ctx.beginPath();
      ctx.moveTo(left, py(opts.mark.y));
      ctx.lineTo(left + plotW, py(opts.mark.y));
      ctx.stroke();
      ctx.setLineDash([]);
      ctx.fillStyle = "#c0392b";
      ctx.textAlign = "left";
      ctx.textBaseline = "bottom";
      ctx.fillText(opts.mark.label || "", left + 6, py(opts.mark.y) - 2);
    }

    ctx.strokeStyle = "#1f6fb2";
    ctx.lineWidth = 2;
    ctx.beginPath();
    points.forEach(([x, y], i) => (i === 0 ? ctx.moveTo(px(x), py(y)) : ctx.lineTo(px(x), py(y))));
    ctx.stroke();
    ctx.fillStyle = "#1f6fb2";
    for (const [x, y] of points) {
      ctx.beginPath();
      ctx.arc(px(x), py(y), 3, 0, 2 * Math.PI);
      ctx.fill();
    }
    if (opts.highlight) {
      const [hx, hy] = opts.highlight;
      ctx.strokeStyle = "#c0392b";
      ctx.lineWidth = 2;
      ctx.beginPath();
      ctx.arc(px(hx), py(hy), 6, 0, 2 * Math.PI);
      ctx.stroke();
    }
  }

  return { draw, ticks, prepare };
})();
