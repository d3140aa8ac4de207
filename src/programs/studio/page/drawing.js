// The room's half-section to scale, as the grid paints it: the axis at the left,
// the floor at the bottom, every length in the design's unit (the server has
// already rounded them to whole cells).  Parts the feasibility check refuses are
// drawn in red, and its messages listed under the drawing.
"use strict";

const Drawing = (() => {
  const NS = "http://www.w3.org/2000/svg";

  function el(tag, attrs, text) {
    const node = document.createElementNS(NS, tag);
    for (const [k, v] of Object.entries(attrs || {})) node.setAttribute(k, String(v));
    if (text !== undefined) node.textContent = text;
    return node;
  }

  // The drawn part of each part a problem names ("what", as the server sends it).
  const PARTS = {
    "primary": "drawing-primary",
    "strike rail": "drawing-strike-rail",
    "secondary winding": "drawing-winding",
    "terminal 1": "drawing-terminal-1",
    "terminal 2": "drawing-terminal-2",
    "measuring circle": "drawing-circle",
  };
  function partOf(what) {
    return PARTS[what] || null;
  }

  // A length as the page prints it: to about a fifth of a cell.
  function length(v, cell) {
    const decimals = Math.max(0, Math.ceil(-Math.log10(cell / 5)));
    return Number(v).toFixed(Math.min(decimals, 6));
  }

  // A round number of cells for the scale bar, about a fifth of the room wide.
  function scaleCells(wall, cell) {
    const want = wall / 5 / cell;
    const power = Math.pow(10, Math.floor(Math.log10(Math.max(1, want))));
    return [1, 2, 5, 10].map((m) => m * power).reverse().find((n) => n <= want) || 1;
  }

  // The extent to show: the room, widened to hold a part that lies outside it.
  function extent(d) {
    let right = d.wall, topmost = d.ceiling;
    const grow = (x, y) => {
      if (Number.isFinite(x)) right = Math.max(right, Math.min(x, 3 * d.wall));
      if (Number.isFinite(y)) topmost = Math.max(topmost, Math.min(y, 3 * d.ceiling));
    };
    for (const t of d.terminals || []) grow(t.ring_radius + t.cord_radius, t.height + t.cord_radius);
    grow(d.winding.radius, d.winding.top);
    grow(d.primary.outer_radius, Math.max(d.primary.inner_height, d.primary.outer_height));
    if (d.strike_rail) grow(d.strike_rail.radius, d.strike_rail.height);
    if (d.circle) grow(d.circle.radius, d.circle.centre + d.circle.radius);
    return { right, top: topmost };
  }

  // drawing: the check's drawing object or null; tap: {turns, of} or null.
  function render(svg, drawing, tap) {
    while (svg.firstChild) svg.removeChild(svg.firstChild);
    if (!drawing) {
      svg.setAttribute("viewBox", "0 0 400 120");
      svg.appendChild(el("text", { x: 20, y: 60, class: "drawing-note" }, "The drawing waits for every answer to be accepted."));
      return;
    }
    const d = drawing;
    const room = extent(d);
    const span = Math.max(room.right, room.top);
    const margin = span * 0.07;
    const font = span / 38;
    svg.setAttribute("viewBox", `${-margin} ${-margin} ${room.right + 2 * margin} ${room.top + 2 * margin}`);
    svg.style.setProperty("--font", String(font));
    const Y = (h) => room.top - h; // heights measured up from the floor
    const line = (x1, y1, x2, y2, attrs) =>
      el("line", Object.assign({ x1, y1: Y(y1), x2, y2: Y(y2), "vector-effect": "non-scaling-stroke" }, attrs));

    // Everything lies right of the axis: a circle centred on it shows its half.
    const defs = el("defs");
    const clip = el("clipPath", { id: "drawing-half" });
    clip.appendChild(el("rect", { x: 0, y: -margin, width: room.right + margin, height: room.top + 2 * margin }));
    defs.appendChild(clip);
    svg.appendChild(defs);
    const g = el("g", { "font-size": font, "clip-path": "url(#drawing-half)" });
    svg.appendChild(g);
    const bad = new Set((d.problems || []).map((p) => partOf(p.what)).filter(Boolean));
    const cls = (id, base) => base + (bad.has(id) ? " problem" : "");

    // The room: the part above the ceiling (if something lies there) is hatched out.
    g.appendChild(el("rect", { x: 0, y: Y(d.ceiling), width: d.wall, height: d.ceiling, class: "room" }));
    g.appendChild(line(0, 0, room.right, 0, { id: "drawing-floor", class: "floor" }));
    g.appendChild(line(0, d.ceiling, d.wall, d.ceiling, { id: "drawing-ceiling", class: "ceiling" }));
    g.appendChild(line(d.wall, 0, d.wall, d.ceiling, { id: "drawing-wall", class: "wall" }));
    g.appendChild(line(0, -margin * 0.5, 0, room.top + margin * 0.5, { id: "drawing-axis", class: "axis" }));
    g.appendChild(el("text", { x: d.wall - font * 0.4, y: Y(d.ceiling) + font * 1.2, "text-anchor": "end", class: "label" }, "ceiling " + length(d.ceiling, d.cell) + " " + d.unit));
    g.appendChild(el("text", { x: d.wall - font * 0.4, y: Y(d.ceiling / 2), "text-anchor": "end", class: "label" }, "wall " + length(d.wall, d.cell) + " " + d.unit));
    svg.appendChild(el("text", { x: font * 0.4, y: Y(room.top) - font * 0.5, "font-size": font, class: "label" }, "axis"));

    // The measuring circle, centred on the axis.
    if (d.circle) {
      g.appendChild(el("circle", { id: "drawing-circle", cx: 0, cy: Y(d.circle.centre), r: d.circle.radius, "vector-effect": "non-scaling-stroke", class: cls("drawing-circle", "circle") }));
    }

    // The winding: the coil form from the axis to its radius, the wire at the radius.
    const w = d.winding;
    g.appendChild(el("rect", { x: 0, y: Y(w.top), width: w.radius, height: Math.max(0, w.top - w.base), class: "winding-form" }));
    g.appendChild(line(w.radius, w.base, w.radius, w.top, { id: "drawing-winding", class: cls("drawing-winding", "winding") }));
    g.appendChild(el("text", { x: w.radius + font * 0.5, y: Y((w.base + w.top) / 2), class: "label" }, "winding"));

    // The primary: a straight line from the inner turn to the outer one.
    const p = d.primary;
    g.appendChild(line(p.inner_radius, p.inner_height, p.outer_radius, p.outer_height, { id: "drawing-primary", class: cls("drawing-primary", "primary") }));
    g.appendChild(el("text", { x: p.outer_radius + font * 0.5, y: Y(p.outer_height) + font * 0.35, class: "label" }, "primary"));
    if (tap && tap.of > 0 && Number.isFinite(tap.turns)) {
      const f = Math.min(1, Math.max(0, tap.turns / tap.of));
      const tx = p.inner_radius + (p.outer_radius - p.inner_radius) * f;
      const ty = p.inner_height + (p.outer_height - p.inner_height) * f;
      const mark = el("g", { id: "drawing-tap", class: "tap" });
      mark.appendChild(el("circle", { cx: tx, cy: Y(ty), r: font * 0.45 }));
      mark.appendChild(el("text", { x: tx, y: Y(ty) + font * 1.6, "text-anchor": "middle" }, "tap " + tap.turns + " turns"));
      g.appendChild(mark);
    }

    if (d.strike_rail) {
      const s = d.strike_rail;
      g.appendChild(el("circle", { id: "drawing-strike-rail", cx: s.radius, cy: Y(s.height), r: Math.max(d.cell * 0.6, font * 0.25), class: cls("drawing-strike-rail", "strike-rail") }));
      g.appendChild(el("text", { x: s.radius + font * 0.6, y: Y(s.height) - font * 0.4, class: "label" }, "strike rail"));
    }

    // Terminals: a toroid's cross-section is a circle of the cord's radius about the
    // ring's radius; a sphere (ring radius 0) is a circle on the axis.
    (d.terminals || []).forEach((t, i) => {
      const id = "drawing-terminal-" + (i + 1);
      g.appendChild(el("circle", { id, cx: t.ring_radius, cy: Y(t.height), r: Math.max(t.cord_radius, d.cell * 0.5), "vector-effect": "non-scaling-stroke", class: cls(id, "terminal") }));
      g.appendChild(el("text", { x: t.ring_radius + t.cord_radius + font * 0.4, y: Y(t.height) - t.cord_radius, class: "label" }, "terminal " + (i + 1)));
    });

    // The cell size: a bar of a round number of cells under the floor, at the wall.
    const cells = scaleCells(d.wall, d.cell);
    const bar = el("g", { id: "drawing-scale", class: "scale", "font-size": font });
    bar.appendChild(el("rect", { x: d.wall - cells * d.cell, y: Y(0) + font * 0.7, width: cells * d.cell, height: font * 0.3 }));
    bar.appendChild(el("text", { x: d.wall, y: Y(0) + font * 2.1, "text-anchor": "end" },
      `${cells} cells = ${length(cells * d.cell, d.cell)} ${d.unit} (cell ${Number(d.cell.toPrecision(3))} ${d.unit})`));
    svg.appendChild(bar);
  }

  // The check's problems as a list under the drawing, clear of its labels, each
  // named by the part that is drawn in red for it.
  function listProblems(list, drawing) {
    list.replaceChildren(...((drawing && drawing.problems) || []).map((problem) => {
      const li = document.createElement("li");
      li.className = "drawing-problem error";
      const part = partOf(problem.what);
      if (part) li.dataset.part = part;
      const what = String(problem.what || "");
      li.textContent = (what && what !== "design" ? what.charAt(0).toUpperCase() + what.slice(1) + ": " : "") + problem.message;
      return li;
    }));
  }

  return { render, listProblems, partOf, length };
})();
