// Runs in both windows of the shell's window test and keeps what it saw in
// window.__results; window.__done tells the test it may read them. What to expect is the
// test's business: this page only records.
import * as shell from "/bridge.js";

const results = {};

async function outcome(promise) {
  try {
    return { ok: await promise };
  } catch (failure) {
    return { err: failure };
  }
}

function until(condition, ms = 20000) {
  return new Promise((resolve, reject) => {
    const started = Date.now();
    const check = () => {
      if (condition()) resolve();
      else if (Date.now() - started > ms) reject(new Error("timed out"));
      else setTimeout(check, 20);
    };
    check();
  });
}

function finish() {
  window.__results = results;
  window.__done = true;
}

async function mainWindow() {
  results.json_ok = await outcome(shell.invoke("library_snapshot", { id: "p", n: [1, 2] }));
  results.json_err_object = await outcome(shell.invoke("open_project", { id: "x" }));
  results.json_err_text = await outcome(shell.invoke("rename_project", {}));
  results.handler_unknown = await outcome(shell.invoke("fonts", {}));
  results.permission_unknown = await outcome(shell.invoke("no_such_command", {}));
  results.granted_to_none = await outcome(shell.invoke("take_start", {}));
  results.main_booth_send = await outcome(shell.invoke("booth_send", { msg: { kind: "hello" } }));

  const raw = await outcome(shell.invokeRaw("save_take", new Uint8Array([1, 2, 3, 250]),
                                            { "x-project": "my%20film", "x-line": "L1" }));
  results.raw = raw.ok instanceof ArrayBuffer ? Array.from(new Uint8Array(raw.ok)) : raw;
  const big = new Uint8Array(129 * 1024 * 1024 + 5);
  big[big.length - 1] = 7;
  results.big_body = await outcome(shell.invokeRaw("journal_append", big, { "x-capture": "c" }));

  const jobs = [];
  const stopJobs = await shell.listen("job", (payload) => jobs.push(payload));
  results.job_reply = await outcome(shell.invoke("process_project", {}));
  await until(() => jobs.length >= 3);
  await stopJobs();
  results.jobs = jobs;

  const blocks = [];
  const channel = new shell.Channel((message) => blocks.push(new Uint32Array(message)[0]));
  results.audio_open = await outcome(shell.invoke("audio_open", { device: "d", blocks: channel }));
  await until(() => blocks.length >= 300);
  results.blocks_in_order = blocks.length === 300 && blocks.every((value, i) => value === i);

  const hellos = [];
  await shell.listen("booth:hello", (payload) => hellos.push(payload));
  results.create_booth = await outcome(shell.createWindow("booth", {
    title: "Booth", width: 640, height: 400, minWidth: 480, minHeight: 320, theme: "dark",
    background: "#0c0b0b", decorations: false,
  }));
  results.create_again = await outcome(shell.createWindow("booth", {}));
  await until(() => hellos.length >= 1);
  results.booth_hello = hellos[0];
  results.emit_to_booth = await outcome(shell.emitTo("booth", "booth:scene", { project: "p1" }));
  results.emit_shell_event = await outcome(shell.emitTo("booth", "shell:window:destroyed", {}));
  results.windows = await shell.windowLabels();
  const monitors = await shell.monitors();
  results.monitor_keys = monitors.length > 0 ? Object.keys(monitors[0]) : [];
  results.booth_size = await outcome(new shell.AppWindow("booth").innerSize());

  results.window_open = window.open("https://example.com/") === null;
  location.href = "https://example.com/";
  await new Promise((resolve) => setTimeout(resolve, 500));
  results.still_here = location.href;

  let asked = 0;
  await shell.currentWindow.onCloseRequested(() => ++asked > 1);
  window.closeAsked = () => asked;
}

async function boothWindow() {
  results.booth_audio_open = await outcome(shell.invoke("audio_open", {}));
  results.booth_save_edit = await outcome(shell.invoke("save_edit", {}));
  results.booth_create = await outcome(shell.createWindow("other", {}));
  results.booth_emit = await outcome(shell.emitTo("main", "booth:scene", {}));
  results.booth_window = await outcome(shell.invoke("booth_window", { op: "state" }));
  const scenes = [];
  await shell.listen("booth:scene", (payload) => scenes.push(payload));
  await shell.invoke("booth_send", { msg: { kind: "hello" } });
  await until(() => scenes.length >= 1);
  results.scene = scenes[0];
}

async function run() {
  results.label = shell.windowLabel;
  results.platform = shell.platform;
  results.media_base = shell.mediaBase;
  results.inline_script_ran = window.inlineScriptRan === true;
  results.inline_style = getComputedStyle(document.getElementById("styled")).width;
  if (shell.windowLabel === "booth") {
    await boothWindow();
    return;
  }
  // The test decides whether this run checks anything.
  const plan = await outcome(shell.invoke("user_presets", {}));
  if (plan.ok && plan.ok.run) await mainWindow();
  else results.idle = true;
}

run().catch((failure) => { results.failure = String(failure && failure.stack || failure); })
  .finally(finish);
