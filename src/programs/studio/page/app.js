// The design page: the designs in the folder, the answers as a form checked by
// the server, the drawing, and runs followed live.  Every figure shown comes from
// the server as the programs print it; the page computes none of them.
"use strict";

const PARTS = [
  ["room", "Room"],
  ["primary", "Primary"],
  ["strike-rail", "Strike rail"],
  ["secondary", "Secondary"],
  ["terminals", "Terminals"],
  ["top-voltage", "Top voltage"],
];
const UNIT_NAMES = { 1: "mm", 2: "cm", 3: "in", 4: "ft", 5: "m" };
const NAME_PATTERN = /^[A-Za-z0-9][A-Za-z0-9 _.-]{0,63}$/;
// A new design starts from the bundled terminated example.
const STARTING_ANSWERS = {
  "array-size": 150, units: 3, "coil-kind": 2, ceiling: 96, wall: 72,
  "primary-height": 8, "primary-inner-diameter": 8, "primary-outer-diameter": 24,
  "primary-outer-height": 8, "strike-rail-height": 0, "strike-rail-diameter": 0,
  "secondary-base": 10, "secondary-diameter": 6, "secondary-length": 24, turns: 900,
  "wire-gauge": 24, inductance: 25, "terminal-height": 38, "terminal-diameter": 4,
  "toroid-diameter": 16, "terminal2-height": 0, "terminal2-diameter": 0,
  "toroid2-diameter": 0, "top-voltage": 1,
};
const RUN_ENDS = {
  converged: "Converged: this is the answer.",
  falling: "Stopped on a falling pass (the last pass measured less than the one before).",
  "not finite": "Ended: a pass was not finite.",
  stopped: "Stopped before it converged: not the answer yet.",
  unfinished: "Unfinished: the run ended before it converged.",
};

const $ = (id) => document.getElementById(id);
// The token of the first load; the cookie it set carries it from then on, so it is
// taken out of the address bar (a reload or a bookmark does not show it).
const token = new URLSearchParams(location.search).get("token") || "";
if (token) history.replaceState(null, "", location.pathname);

const studio = {
  questions: [],
  current: null, // the open design's name, or null for one not saved yet
  drawing: null,
  tap: null,
  runs: {}, // name -> {id, passes, running, end, result, polling}
  runCount: 0, // the last run's id: a table shows one run's passes
  timings: [], // redraw times after an answer changed, in ms
  calculations: [], // times from Calculate to the answer shown, in ms
  checkSeq: 0,
  pending: false,
  saved: null, // {name, answers}: the answers as the open design's input.txt holds them
  loaded: {}, // each field's text as the design or file gave it
  opened: 0, // counts the designs opened, so that an answer for the last one is dropped
};
window.studio = studio;

class ApiError extends Error {
  constructor(status, data) {
    super((data && data.error) || `HTTP ${status}`);
    this.status = status;
    this.data = data;
  }
}

async function api(method, path, body) {
  const init = { method, headers: token ? { "X-Studio-Token": token } : {}, credentials: "same-origin" };
  if (body !== undefined) {
    init.headers["Content-Type"] = "application/json";
    init.body = JSON.stringify(body);
  }
  const response = await fetch(path, init);
  const text = await response.text();
  let data = null;
  try {
    data = text ? JSON.parse(text) : null;
  } catch (e) {
    data = { error: text };
  }
  if (!response.ok) throw new ApiError(response.status, data);
  return data;
}
window.api = api;

function setText(id, text) {
  $(id).textContent = text;
}

function fillList(id, items, className) {
  const list = $(id);
  list.replaceChildren(...items.map((text) => {
    const li = document.createElement("li");
    if (className) li.className = className;
    li.textContent = text;
    return li;
  }));
}

// ---------------------------------------------------------------- the form

function unitName() {
  return UNIT_NAMES[$("answer-units") ? $("answer-units").value : 3] || "";
}

function unitOf(q) {
  if (q.unit === "length") return unitName();
  if (q.unit === "none") return "";
  return q.unit;
}

function choice(q) {
  if (q.name === "units") return Object.entries(UNIT_NAMES).map(([v, n]) => [v, n]);
  if (q.name === "coil-kind") return [["1", "bare"], ["2", "terminated"]];
  return null;
}

function buildForm() {
  const form = $("answers-form");
  form.replaceChildren();
  for (const [part, title] of PARTS) {
    const own = studio.questions.filter((q) => q.part === part);
    if (own.length === 0) continue;
    const set = document.createElement("fieldset");
    set.id = "part-" + part;
    const legend = document.createElement("legend");
    legend.textContent = title;
    set.appendChild(legend);
    for (const q of own) {
      const row = document.createElement("div");
      row.className = "field";
      row.id = "question-" + q.name;
      const label = document.createElement("label");
      label.htmlFor = "answer-" + q.name;
      label.textContent = `${q.number}. ${q.label}`;
      const options = choice(q);
      let input;
      if (options) {
        input = document.createElement("select");
        for (const [value, text] of options) input.add(new Option(text, value));
      } else {
        input = document.createElement("input");
        input.type = "text";
        input.inputMode = "decimal";
        input.size = 9;
        input.spellcheck = false;
        if (q.min !== undefined && q.max !== undefined) input.title = `${q.min} to ${q.max}`;
        if (q.name === "top-voltage") input.placeholder = "1";
      }
      input.id = "answer-" + q.name;
      input.name = q.name;
      input.dataset.question = String(q.number);
      input.addEventListener(options ? "change" : "input", answerChanged);
      const unit = document.createElement("span");
      unit.className = "unit";
      unit.dataset.unit = q.unit;
      const refusal = document.createElement("span");
      refusal.className = "refusal";
      refusal.id = "refusal-" + q.name;
      refusal.setAttribute("role", "alert");
      row.append(label, input, unit, refusal);
      set.appendChild(row);
    }
    form.appendChild(set);
  }
  fillSweepChoices();
}

// The answers a sweep may vary: a bare coil has no terminals to vary.
function fillSweepChoices() {
  const vary = $("sweep-vary");
  const bare = $("answer-coil-kind") && $("answer-coil-kind").value === "1";
  // The answer the user chose stays while it can be varied; else the first
  // terminal's height, or the winding's length for a bare coil.
  const wanted = vary.dataset.chosen || "terminal-height";
  const names = studio.questions.filter((q) => !choice(q) && q.name !== "array-size" && !(bare && q.terminated_only));
  if (vary.dataset.bare === String(bare) && vary.options.length === names.length) return;
  vary.dataset.bare = String(bare);
  vary.replaceChildren(...names.map((q) => new Option(`${q.number}. ${q.label}`, q.name)));
  vary.value = names.some((q) => q.name === wanted) ? wanted : "secondary-length";
}

// The units and the bare coil's hidden terminals follow questions 2 and 3.
function showUnitsAndParts() {
  for (const span of document.querySelectorAll(".unit")) {
    const q = studio.questions.find((x) => "answer-" + x.name === span.previousSibling.id);
    span.textContent = q ? unitOf(q) : "";
  }
  for (const span of document.querySelectorAll(".unit-name")) span.textContent = `(${unitName()})`;
  const bare = $("answer-coil-kind") && $("answer-coil-kind").value === "1";
  for (const q of studio.questions) {
    if (q.terminated_only) $("question-" + q.name).hidden = bare;
  }
  const terminals = $("part-terminals");
  if (terminals) terminals.hidden = bare;
  fillSweepChoices();
}

function answers() {
  const bare = $("answer-coil-kind").value === "1";
  const out = {};
  for (const q of studio.questions) {
    if (bare && q.terminated_only) continue;
    const value = $("answer-" + q.name).value.trim();
    // An empty top voltage is the dialogue's default of 1.
    out[q.name] = q.name === "top-voltage" && value === "" ? "1" : value;
  }
  return out;
}

function setAnswers(values) {
  for (const q of studio.questions) {
    const input = $("answer-" + q.name);
    const v = values && values[q.name];
    if (input.tagName === "SELECT" && v !== undefined && v !== null) {
      // "3.0" is choice 3; a value no choice has stays, for the server to refuse.
      const wanted = Number.isFinite(Number(v)) ? String(Number(v)) : String(v);
      if (![...input.options].some((o) => o.value === wanted)) input.add(new Option(String(v), wanted));
      input.value = wanted;
    } else if (v !== undefined && v !== null) input.value = String(v);
    else if (input.tagName !== "SELECT") input.value = q.terminated_only ? "0" : "";
  }
  studio.loaded = {};
  for (const q of studio.questions) studio.loaded[q.name] = $("answer-" + q.name).value.trim();
  showUnitsAndParts();
  scheduleCheck(0);
}

// The fields typed since the answers were loaded that hold no number, each with
// the page's message.  A line of a file that holds none is the dialogue's answer
// that keeps the value before it; a field typed so is a slip, told beside it.
function typedWithoutNumber() {
  const out = [];
  for (const q of studio.questions) {
    const input = $("answer-" + q.name);
    if (input.tagName === "SELECT" || input.closest("[hidden]")) continue;
    const value = input.value.trim();
    if (value === studio.loaded[q.name] || (q.name === "top-voltage" && value === "")) continue;
    if (!/^[+-]?(\d|\.\d|inf|nan)/i.test(value)) out.push({ name: q.name, message: value ? "Not a number." : "Needs a number." });
  }
  return out;
}

function showRefusals(refusals) {
  for (const span of document.querySelectorAll("#answers-form .refusal")) span.textContent = "";
  for (const input of document.querySelectorAll("#answers-form input")) input.classList.remove("invalid");
  for (const r of refusals || []) {
    const q = studio.questions.find((x) => x.name === r.name || x.number === r.question);
    if (!q) continue;
    $("refusal-" + q.name).textContent = r.message;
    $("answer-" + q.name).classList.add("invalid");
  }
}

// ---------------------------------------------------------------- checking

let checkTimer = null;
let changedAt = null;

function answerChanged() {
  changedAt = performance.now();
  studio.tap = null; // worked out for the answers as they were
  showUnitsAndParts();
  markUnsaved();
  scheduleCheck(200);
}

// studio.pending: a check is waiting or under way, the drawing not yet current.
function scheduleCheck(delay) {
  clearTimeout(checkTimer);
  studio.pending = true;
  checkTimer = setTimeout(() => {
    checkTimer = null;
    check();
  }, delay);
}

function checkDone(seq) {
  if (seq === studio.checkSeq && checkTimer === null) studio.pending = false;
}

async function check() {
  const seq = ++studio.checkSeq;
  const started = performance.now();
  const slips = typedWithoutNumber();
  if (slips.length) {
    showRefusals(slips);
    fillList("errors", [], "error");
    showDrawing(null);
    checkDone(seq);
    return;
  }
  let result;
  try {
    result = await api("POST", "/api/check", { answers: answers() });
  } catch (e) {
    if (seq !== studio.checkSeq) return;
    // An answer that is no number: its message goes beside it, and the drawing of
    // the answers before is not left standing.
    const refusals = (e.data && e.data.refusals) || [];
    showRefusals(refusals);
    fillList("errors", refusals.length ? [] : [e.message], "error");
    showDrawing(null);
    checkDone(seq);
    return;
  }
  if (seq !== studio.checkSeq) return; // a later change is being checked
  const answered = performance.now();
  showRefusals(result.refusals);
  fillList("errors", result.errors || [], "error");
  fillList("warnings", result.warnings || [], "warning");
  setText("summary", result.summary || "");
  showDrawing(result.drawing || null);
  const drawn = performance.now();
  // From the request to the drawing on screen (the debounce's wait is not counted).
  const timing = { total: drawn - started, check: answered - started, draw: drawn - answered };
  if (changedAt !== null) {
    timing.sinceChange = drawn - changedAt;
    studio.timings.push(timing);
    changedAt = null;
  }
  setText("redraw-time", `Checked and redrawn in ${timing.total.toFixed(1)} ms (drawing ${timing.draw.toFixed(1)} ms).`);
  checkDone(seq);
}

// The drawing with the problems the check found, listed under it; null clears it
// with the warnings and the summary of the answers before.
function showDrawing(drawing) {
  studio.drawing = drawing;
  if (!drawing) {
    fillList("warnings", [], "warning");
    setText("summary", "");
  }
  Drawing.render($("drawing"), drawing, studio.tap);
  Drawing.listProblems($("drawing-problems"), drawing);
  setText("drawing-caption", drawing
    ? `Half-section, axis at the left; cell ${Number(drawing.cell.toPrecision(3))} ${drawing.unit}.`
    : "");
}

// ---------------------------------------------------------------- designs

function markUnsaved() {
  const typed = $("design-name").value.trim();
  setText("save-state", studio.current && typed === studio.current ? "changed since saved" : "not saved yet");
}

function showName() {
  $("design-name").value = studio.current || "";
  for (const li of document.querySelectorAll("#design-list li")) {
    li.classList.toggle("open", li.dataset.name === studio.current);
  }
}

async function refreshDesigns() {
  let designs;
  try {
    designs = await api("GET", "/api/designs");
  } catch (e) {
    setText("server-state", "The server does not answer: " + e.message);
    return;
  }
  setText("server-state", "");
  $("no-designs").hidden = designs.length > 0;
  for (const d of designs) {
    if (d.running && !(studio.runs[d.name] && studio.runs[d.name].polling)) follow(d.name);
  }
  // The list is rebuilt only when it changed, so that what the user points at stays.
  const list = $("design-list");
  const shown = JSON.stringify([studio.current, designs.map((d) => [d.name, d.last, d.answers !== null,
    d.running || Boolean(studio.runs[d.name] && studio.runs[d.name].running)])]);
  if (list.dataset.shown === shown) return designs;
  list.dataset.shown = shown;
  list.replaceChildren(...designs.map((d) => {
    const li = document.createElement("li");
    li.dataset.name = d.name;
    const button = document.createElement("button");
    button.type = "button";
    button.className = "design-open";
    button.textContent = d.name;
    button.addEventListener("click", () => openDesign(d.name));
    const figure = document.createElement("span");
    figure.className = "design-last";
    const running = d.running || (studio.runs[d.name] && studio.runs[d.name].running);
    if (running) figure.textContent = "calculating…";
    else if (d.last) figure.textContent = `F = ${d.last.frequency_hz} Hz` + (d.last.end === "converged" ? "" : ` (${d.last.end})`);
    else figure.textContent = d.answers ? "not calculated" : "no answers";
    li.classList.toggle("running", Boolean(running));
    li.classList.toggle("open", d.name === studio.current);
    li.append(button, figure);
    return li;
  }));
  return designs;
}

async function openDesign(name) {
  let d;
  try {
    d = await api("GET", "/api/designs/" + encodeURIComponent(name));
  } catch (e) {
    setText("save-state", e.message);
    return;
  }
  switchDesign(d.name);
  fillList("read-notes", d.answers ? [] : ["Its input.txt holds no design the dialogue accepts."]);
  if (d.answers) setAnswers(d.answers);
  else {
    // Nothing to draw: the last design's drawing and messages do not stand for it.
    showRefusals([]);
    fillList("errors", [], "error");
    showDrawing(null);
  }
  studio.saved = d.answers ? { name: d.name, answers: JSON.stringify(answers()) } : null;
  setText("save-state", "saved");
  const run = studio.runs[name] || { passes: [], running: false, end: null, result: null, polling: false };
  if (!run.polling) {
    run.id = ++studio.runCount;
    run.passes = d.passes || [];
    run.running = d.running;
    run.end = d.last ? d.last.end : null;
    run.result = d.last && d.last.end === "converged" ? d.last : null;
  }
  studio.runs[name] = run;
  showRun();
  if (d.running && !run.polling) follow(name);
  if (window.Tools) Tools.opened(d.name);
}

// Another design is open (null: one not saved yet): what was worked out for the
// last one (the tap, the inductance, the sweep, the field, the run's message) goes.
function switchDesign(name) {
  studio.current = name;
  studio.tap = null;
  studio.saved = null;
  studio.opened++;
  showName();
  setText("run-state", "");
  // The tools below the run (field, inductance, primary, sweep, resonance) clear theirs.
  document.dispatchEvent(new Event("design-switched"));
}

function newDesign() {
  switchDesign(null);
  fillList("read-notes", []);
  setAnswers(STARTING_ANSWERS);
  setText("save-state", "not saved yet");
  showRun();
  $("design-name").focus();
}

// The name typed, or a free one made up for a design not named yet.
function chosenName(designs) {
  const typed = $("design-name").value.trim();
  if (typed) return typed;
  const taken = new Set((designs || []).map((d) => d.name));
  for (let i = 1; ; i++) if (!taken.has("design-" + i)) return "design-" + i;
}

async function store() {
  const designs = await refreshDesigns();
  const name = chosenName(designs);
  const problem = $("name-problem");
  if (!NAME_PATTERN.test(name) || name === "." || name === "..") {
    problem.textContent = "A design name starts with a letter or digit and holds letters, digits, spaces, _ . - (at most 64).";
    problem.hidden = false;
    return null;
  }
  problem.hidden = true;
  // Another design of that name is replaced only when the user says so; names
  // that differ in case only are one design, as on Windows.
  const same = (a, b) => typeof a === "string" && a.toLowerCase() === b.toLowerCase();
  const taken = (designs || []).find((d) => same(d.name, name));
  if (taken && !same(studio.current, name) && !window.confirm(`Replace the design "${taken.name}" in its folder?`)) return null;
  const sent = answers();
  try {
    await api("PUT", "/api/designs/" + encodeURIComponent(name), { answers: sent });
  } catch (e) {
    if (e.data && e.data.refusals) showRefusals(e.data.refusals);
    setText("save-state", "Not saved: " + e.message);
    return null;
  }
  // The answers on the form now have a folder of their own (a new name, or a copy
  // under another): what was worked out from them stays, a request under way for
  // the old name does not land.
  const stored = taken ? taken.name : name;
  if (stored !== studio.current) {
    studio.current = stored;
    studio.opened++;
    showName();
  }
  studio.saved = { name: stored, answers: JSON.stringify(sent) };
  setText("save-state", `saved in ${stored}/input.txt`);
  refreshDesigns();
  return studio.current;
}

// The open design's name once its input.txt holds the answers on the form: saved
// first when they changed, as Calculate saves.  Null when it could not be saved.
async function ensureSaved() {
  const typed = $("design-name").value.trim();
  const same = studio.current && typed === studio.current && studio.saved &&
    studio.saved.name === studio.current && studio.saved.answers === JSON.stringify(answers());
  return same ? studio.current : store();
}
window.ensureSaved = ensureSaved;

async function save() {
  const name = await store();
  if (!name) return;
  let text;
  try {
    ({ text } = await api("POST", "/api/input-text", { answers: answers() }));
  } catch (e) {
    setText("save-state", `saved in ${name}/input.txt; no download: ${e.message}`);
    return;
  }
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([text], { type: "text/plain" }));
  link.download = "input.txt";
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

async function openFile(event) {
  const file = event.target.files[0];
  if (!file) return;
  const text = await file.text();
  let read;
  try {
    read = await api("POST", "/api/read-input", { text });
  } catch (e) {
    fillList("read-notes", [`${file.name}: ${e.message}`], "error");
    return;
  }
  switchDesign(null);
  // Nothing of the design open before stays, though the file may end early.
  showDrawing(null);
  fillList("errors", [], "error");
  setAnswers(read.answers);
  showRun();
  const notes = (read.notes || []).slice();
  for (const r of read.refusals || []) notes.push(`Question ${r.question}: ${r.message}`);
  if (read.complete === false) notes.push("The file ends before every question is answered.");
  fillList("read-notes", [`Read ${file.name}.`, ...notes]);
  setText("save-state", "not saved yet: name it and Save or Calculate");
  event.target.value = "";
}

// ---------------------------------------------------------------- runs

function showRun() {
  const run = studio.current ? studio.runs[studio.current] : null;
  const passes = run ? run.passes : [];
  const body = $("pass-table").tBodies[0];
  const row = (p) => {
    const tr = document.createElement("tr");
    for (const v of [p.pass, p.capacitance_pf, p.change, p.frequency_hz]) {
      const td = document.createElement("td");
      td.textContent = v;
      tr.appendChild(td);
    }
    return tr;
  };
  // While a run grows the same table only its new passes are added.
  const id = run ? `${studio.current}#${run.id}` : "";
  const shown = body.dataset.run === id ? body.rows.length : -1;
  if (shown >= 0 && shown <= passes.length) body.append(...passes.slice(shown).map(row));
  else body.replaceChildren(...passes.map(row));
  body.dataset.run = id;
  const box = body.closest(".table-box");
  box.scrollTop = box.scrollHeight;
  Chart.draw($("pass-chart"), passes.map((p) => [Number(p.pass), Number(p.capacitance_pf)]),
    { xLabel: "pass", yLabel: "C (pF)", empty: "The passes appear here as they end." });
  const last = run && (run.result || passes[passes.length - 1]);
  setText("result-capacitance", last ? last.capacitance_pf : "–");
  setText("result-frequency", last ? last.frequency_hz : "–");
  let end = "";
  if (run && run.running) end = `Calculating… pass ${passes.length ? passes[passes.length - 1].pass : "–"}`;
  else if (run && run.end) end = RUN_ENDS[run.end] || run.end;
  setText("run-end", end);
  $("run-end").dataset.end = run && !run.running && run.end ? run.end : "";
  $("stop").disabled = !(run && run.running);
  $("calculate").disabled = Boolean(run && run.running);
}

// Follows a run's passes by long polls until it ends.
async function follow(name) {
  const run = studio.runs[name] || { id: ++studio.runCount, passes: [], running: true, end: null, result: null };
  studio.runs[name] = run;
  if (run.polling) return;
  run.polling = true;
  let failures = 0;
  while (true) {
    let step;
    try {
      step = await api("GET", `/api/designs/${encodeURIComponent(name)}/passes?from=${run.passes.length}`);
      failures = 0;
    } catch (e) {
      if (++failures > 5) {
        run.running = false;
        run.end = run.end || "unfinished";
        setText("run-state", `${name}: lost the run's passes: ${e.message}`);
        break;
      }
      await new Promise((r) => setTimeout(r, 1000));
      continue;
    }
    run.passes.push(...(step.passes || []));
    run.running = step.running;
    run.end = step.end;
    run.result = step.result;
    if (studio.current === name) showRun();
    if (!step.running) break;
  }
  run.polling = false;
  if (studio.current === name) showRun();
  // From Calculate to the answer on the page, for runs started here.
  const last = run.passes.length ? run.passes[run.passes.length - 1].pass : null;
  let message = "";
  if (run.clicked !== undefined) {
    const ms = performance.now() - run.clicked;
    studio.calculations.push({ name, ms, passes: run.passes.length });
    const seconds = (ms / 1000).toFixed(2);
    if (run.end === "converged") message = `${name}: ${seconds} s from Calculate to the answer.`;
    else if (run.end === "stopped") message = `${name}: stopped after ${seconds} s${last ? `, at pass ${last}` : ""}; not the answer.`;
    else message = `${name}: ${seconds} s from Calculate to the run's end (${run.end || "unfinished"}).`;
    delete run.clicked;
  } else if (run.end === "stopped") message = `${name}: stopped${last ? ` at pass ${last}` : ""}; not the answer.`;
  if (studio.current === name) setText("run-state", message);
  refreshDesigns();
}

async function calculate() {
  const clicked = performance.now();
  $("run-end").dataset.end = "";
  // A design the check refuses is neither calculated nor saved.
  let verdict = { refusals: typedWithoutNumber(), errors: [] };
  if (!verdict.refusals.length) {
    try {
      verdict = await api("POST", "/api/check", { answers: answers() });
    } catch (e) {
      const refusals = (e.data && e.data.refusals) || [];
      verdict = { refusals, errors: refusals.length ? [] : [e.message] };
    }
  }
  if ((verdict.refusals || []).length || (verdict.errors || []).length) {
    showRefusals(verdict.refusals);
    fillList("errors", verdict.errors || [], "error");
    setText("run-state", "Not calculated and not saved: the check refuses the design (the reasons are shown with the answers).");
    return;
  }
  const name = await store();
  if (!name) return;
  studio.runs[name] = { id: ++studio.runCount, passes: [], running: true, end: null, result: null, polling: false, clicked };
  showRun();
  try {
    await api("POST", `/api/designs/${encodeURIComponent(name)}/calculate`);
  } catch (e) {
    studio.runs[name].running = false;
    showRun();
    if (e.data && e.data.refusals) showRefusals(e.data.refusals);
    if (e.data && e.data.errors) fillList("errors", e.data.errors, "error");
    setText("run-state", e.status === 409 ? `${name} is being calculated already (here or by another program).` : e.message);
    return;
  }
  setText("run-state", "");
  follow(name);
  refreshDesigns();
}

async function stop() {
  if (!studio.current) return;
  try {
    await api("POST", `/api/designs/${encodeURIComponent(studio.current)}/stop`);
    setText("run-state", "Stopping after the current pass…");
  } catch (e) {
    setText("run-state", e.message);
  }
}

// ---------------------------------------------------------------- start

async function start() {
  $("new-design").addEventListener("click", newDesign);
  $("open-input").addEventListener("change", openFile);
  $("save").addEventListener("click", save);
  $("calculate").addEventListener("click", calculate);
  $("stop").addEventListener("click", stop);
  $("design-name").addEventListener("input", markUnsaved);
  $("sweep-vary").addEventListener("change", () => { $("sweep-vary").dataset.chosen = $("sweep-vary").value; });
  $("answers-form").addEventListener("submit", (event) => event.preventDefault());
  try {
    studio.questions = await api("GET", "/api/questions");
  } catch (e) {
    setText("server-state", "The server refused the page: " + e.message);
    return;
  }
  buildForm();
  setAnswers(STARTING_ANSWERS);
  setText("save-state", "not saved yet");
  showRun();
  await refreshDesigns();
  // Runs started elsewhere (another page, orvalix at a console) show up too.
  setInterval(refreshDesigns, 15000);
  document.body.dataset.ready = "1";
}

window.addEventListener("load", start);
