// The rest of the design loop: the field maps of the last run, the winding's
// inductance, the primary's tap and k, and a sweep of one answer.
"use strict";

(() => {
  const $ = (id) => document.getElementById(id);
  const design = () => studio.current;
  const path = (name, rest) => `/api/designs/${encodeURIComponent(name)}${rest}`;
  // Whether the design open when a request was sent is still the open one.
  const still = (opened) => opened === studio.opened;

  // ------------------------------------------------------------ the field

  let field = null;

  function topVoltage() {
    return FieldMap.parseVoltage($("field-top-voltage").value);
  }

  function showField() {
    if (!field) return;
    const volts = topVoltage();
    if (!(volts > 0)) {
      $("field-state").textContent = "Type the top voltage as 300 kV, 1.2 MV or 50000 V.";
      return;
    }
    const report = FieldMap.show(field, volts, $("potential-map"), $("field-map"));
    $("field-caption").textContent = `Field strength (${report.unit}, logarithmic; above the breakdown of air in cyan)`;
    const peak = $("field-peak");
    peak.replaceChildren(...report.lines.map((line) => {
      const div = document.createElement("div");
      div.textContent = line;
      if (line.startsWith("ABOVE")) div.className = "error";
      return div;
    }));
    $("field-state").textContent = "";
  }

  async function loadField() {
    if (!design()) {
      $("field-state").textContent = "Open or calculate a design first.";
      return;
    }
    const opened = studio.opened;
    try {
      // The field, its peak, the cell, the unit and the top voltage are those of
      // the run that made the dumps, as the server read them, not the form's.
      const view = await api("GET", path(design(), "/field"));
      if (!still(opened)) return;
      field = FieldMap.normalise(view);
    } catch (e) {
      if (!still(opened)) return;
      field = null;
      $("field-state").textContent = e.status === 404 ? "No field yet: Calculate the design first." : e.message;
      return;
    }
    showField();
  }

  function pointer(event) {
    if (!field) return;
    const text = FieldMap.readout(event.target, field, topVoltage() || 1, event);
    if (text) $("field-readout").textContent = text;
  }

  // ------------------------------------------------------------ inductance

  let worked = null;

  async function inductance() {
    $("inductance-use").disabled = true;
    const opened = studio.opened;
    try {
      worked = await api("POST", "/api/inductance", { answers: answers() });
    } catch (e) {
      if (!still(opened)) return;
      worked = null;
      $("inductance-result").textContent = e.message;
      $("inductance-lines").textContent = "";
      return;
    }
    if (!still(opened)) {
      worked = null;
      return;
    }
    $("inductance-result").textContent =
      `${worked.inductance_mh} mH from the winding (${worked.turns_fit === false ? "as a current sheet: the turns do not fit on the winding" : "round wire"});` +
      ` question 17 holds ${worked.entered_mh} mH,` +
      ` ${worked.difference_percent} % against it.`;
    $("inductance-lines").textContent = (worked.lines || []).join("\n");
    $("inductance-use").disabled = false;
  }

  function useInductance() {
    if (!worked) return;
    const input = $("answer-inductance");
    input.value = worked.inductance_mh;
    input.dispatchEvent(new Event("input"));
    $("inductance-result").textContent =
      `Question 17 now holds ${worked.inductance_mh} mH (was ${worked.entered_mh} mH, ${worked.difference_percent} %).`;
    $("inductance-use").disabled = true;
  }

  // ------------------------------------------------------------ the primary

  async function primary() {
    clearTap();
    const frequency = $("primary-frequency").value.trim();
    let name = null;
    if (!frequency) {
      // The secondary's frequency is that of the design's run: of the answers on
      // the form, saved first as Calculate saves them.
      if (!design() && !$("design-name").value.trim()) {
        $("primary-error").textContent = "Calculate the design first, or give the frequency.";
        return;
      }
      name = await ensureSaved();
      if (!name) {
        $("primary-error").textContent = "The design could not be saved: " + $("save-state").textContent;
        return;
      }
    }
    const body = { answers: answers(), turns: $("primary-turns").value.trim(), tank_capacitance: $("primary-tank").value.trim() };
    const awg = $("primary-awg").value.trim();
    if (awg) body.awg = awg;
    else body.conductor = $("primary-conductor").value.trim();
    if (frequency) body.frequency = frequency;
    else body.design = name;
    const opened = studio.opened;
    let result;
    try {
      result = await api("POST", "/api/primary", body);
    } catch (e) {
      if (still(opened)) $("primary-error").textContent = e.message;
      return;
    }
    if (!still(opened)) return;
    $("primary-lines").textContent = (result.lines || []).join("\n");
    const tapped = result.tap_turns !== null && result.tap_turns !== undefined;
    $("primary-tap").textContent = tapped ? String(result.tap_turns) : "none";
    $("primary-tap-unit").hidden = !tapped;
    if (!tapped) $("primary-error").textContent = "No tap tunes this tank capacitor: the report below says why.";
    $("primary-k").textContent = result.k !== null && result.k !== undefined ? String(result.k) : "–";
    studio.tap = tapped ? { turns: Number(result.tap_turns), of: Number(body.turns) } : null;
    Drawing.render($("drawing"), studio.drawing, studio.tap);
  }

  // ------------------------------------------------------------ the sweep

  let sweepTimer = null;

  // "200kHz", "0.2 MHz", "200000Hz" or "200000" -> hertz; NaN when not a frequency.
  function frequencyOf(text) {
    const m = String(text).trim().match(/^([0-9]*\.?[0-9]+(?:[eE][-+]?[0-9]+)?)\s*(k|M|)\s*(?:Hz)?$/i);
    if (!m) return NaN;
    return Number(m[1]) * ({ k: 1e3, K: 1e3, m: 1e6, M: 1e6, "": 1 })[m[2]];
  }

  function showSweep(state) {
    const rows = state.rows || [];
    $("sweep-table").tBodies[0].replaceChildren(...rows.map((r) => {
      const tr = document.createElement("tr");
      const reasons = Array.isArray(r.reasons) ? r.reasons.join("; ") : r.reasons || "";
      for (const v of [r.value, r.capacitance_pf, r.frequency_hz, reasons ? `${r.end || ""} (${reasons})` : r.end]) {
        const td = document.createElement("td");
        td.textContent = v === null || v === undefined ? "" : v;
        tr.appendChild(td);
      }
      return tr;
    }));
    const target = frequencyOf($("sweep-target").value);
    const points = rows.filter((r) => r.frequency_hz !== null && r.frequency_hz !== undefined && r.frequency_hz !== "")
      .map((r) => [Number(r.value), Number(r.frequency_hz)])
      .sort((a, b) => a[0] - b[0]); // a search calculates its values out of order
    const t = state.target;
    const brackets = t && Array.isArray(t.brackets) ? t.brackets : [];
    Chart.draw($("sweep-chart"), points, {
      xLabel: $("sweep-vary").selectedOptions[0] ? $("sweep-vary").selectedOptions[0].text : "value",
      yLabel: "F (Hz)",
      mark: target > 0 ? { y: target, label: "target " + $("sweep-target").value.trim() } : null,
      highlight: brackets.length && target > 0 ? [Number(brackets[0].interpolated), target] : null,
      empty: "The variants appear here as they end.",
    });
    const out = $("sweep-target-result");
    if (t) {
      // Every crossing of the target, as orvalix-sweep --target-frequency reports them.
      const crossing = (b) => b.low === b.high
        ? `at ${b.low} exactly`
        : `between ${b.low} and ${b.high}: about ${b.interpolated} (interpolated)`;
      const values = points.length ? ` (${points[0][0]} to ${points[points.length - 1][0]})` : "";
      let text = brackets.length === 0
        ? `The target lies outside the values calculated${values}.`
        : brackets.length === 1
          ? `The target lies ${crossing(brackets[0])}.`
          : `The target is crossed ${brackets.length} times: ${brackets.map(crossing).join("; ")}.`;
      if (t.monotonic === false) text += " F is not monotonic over the range.";
      out.textContent = text;
    } else out.textContent = "";
    $("sweep-state").textContent = state.running ? `Calculating: ${rows.length} variants done…`
      : state.error ? state.error : state.stopped ? `Stopped: ${rows.length} variants done, kept in the sweep folder.` : rows.length ? "Done." : "";
    $("sweep-start").disabled = Boolean(state.running);
    $("sweep-stop").hidden = !state.running;
  }

  async function stopSweep() {
    const name = design();
    if (!name) return;
    try {
      await api("POST", path(name, "/sweep/stop"));
      $("sweep-state").textContent = "Stopping after the passes under way…";
    } catch (e) {
      $("sweep-state").textContent = e.message;
    }
  }

  async function pollSweep(name) {
    clearTimeout(sweepTimer);
    const opened = studio.opened;
    let state;
    try {
      state = await api("GET", path(name, "/sweep"));
    } catch (e) {
      if (!still(opened)) return;
      $("sweep-state").textContent = e.message;
      $("sweep-start").disabled = false;
      return;
    }
    if (!still(opened)) return; // another design's sweep: the open one polls its own
    showSweep(state);
    if (state.running) sweepTimer = setTimeout(() => pollSweep(name), 700);
  }

  async function sweep() {
    // Shown at once: the last sweep's "Done." is not this one's.
    $("sweep-start").disabled = true;
    $("sweep-state").textContent = "Calculating…";
    const body = { vary: $("sweep-vary").value, from: $("sweep-from").value.trim(), to: $("sweep-to").value.trim() };
    const step = $("sweep-step").value.trim();
    const target = $("sweep-target").value.trim();
    if (step) body.step = step;
    if (target) body.target_frequency = target;
    // The variants are made from the design's input.txt: the answers on the form,
    // saved first as Calculate saves them.
    const name = await ensureSaved();
    if (!name) {
      $("sweep-state").textContent = "The design could not be saved: " + $("save-state").textContent;
      $("sweep-start").disabled = false;
      return;
    }
    try {
      await api("POST", path(name, "/sweep"), body);
    } catch (e) {
      $("sweep-state").textContent = e.message;
      $("sweep-start").disabled = false;
      return;
    }
    pollSweep(name);
  }

  function clearTap() {
    $("primary-error").textContent = "";
    $("primary-tap").textContent = "–";
    $("primary-tap-unit").hidden = false;
    $("primary-k").textContent = "–";
    $("primary-lines").textContent = "";
  }

  function clearCanvas(canvas) {
    canvas.getContext("2d").clearRect(0, 0, canvas.width, canvas.height);
    canvas.removeAttribute("data-painted");
  }

  // What was worked out for the design open before goes with it.
  function reset() {
    field = null;
    clearCanvas($("potential-map"));
    clearCanvas($("field-map"));
    $("field-peak").replaceChildren();
    $("field-state").textContent = "";
    $("field-caption").textContent = "Field strength";
    $("field-readout").textContent = "Point at a map to read V and E there.";
    worked = null;
    $("inductance-use").disabled = true;
    $("inductance-result").textContent = "";
    $("inductance-lines").textContent = "";
    clearTap();
    clearTimeout(sweepTimer);
    showSweep({ rows: [], running: false, target: null });
  }

  // A design opened from the list shows its own sweep, if it has one.
  function opened(name) {
    pollSweep(name);
  }

  window.Tools = { opened };
  document.addEventListener("design-switched", reset);

  window.addEventListener("load", () => {
    $("load-field").addEventListener("click", loadField);
    $("field-top-voltage").addEventListener("input", showField);
    $("potential-map").addEventListener("mousemove", pointer);
    $("field-map").addEventListener("mousemove", pointer);
    $("inductance-calc").addEventListener("click", inductance);
    $("inductance-use").addEventListener("click", useInductance);
    $("primary-calc").addEventListener("click", primary);
    $("sweep-start").addEventListener("click", sweep);
    $("sweep-stop").addEventListener("click", stopSweep);
  });
})();
