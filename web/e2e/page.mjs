// Helpers the journeys share for running code in the page.
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

export const assert = (ok, message) => {
  if (!ok) throw new Error(message);
};

// Waits until the expression is truthy in the page; answers its value. Each look is a short
// script of its own: the driver can lose the answer of a script that runs while the page is
// busy ("Could not parse script result"), and such a look is made again.
export async function waitIn(driver, expression, ms = 10000) {
  const until = Date.now() + ms;
  for (;;) {
    let value;
    try {
      value = await driver.run(`return (() => ${expression})();`);
    } catch (error) {
      if (!String(error).includes("Could not parse script result")) throw error;
    }
    if (value) return value;
    if (Date.now() >= until) throw new Error(`timed out waiting for: ${expression}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// Waits until a document of the project on disk satisfies the check (within `ms`); answers it.
export async function onDisk(folder, file, check, what, ms = 10000) {
  let last = null;
  for (let i = 0; i < ms / 100; i++) {
    try {
      last = JSON.parse(readFileSync(join(folder, file), "utf8"));
      if (check(last)) return last;
    } catch {
      // not written yet
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`${file} never showed ${what}: ${JSON.stringify(last)}`);
}

// A page function calling a command: answers its status and its body (parsed when JSON).
export const ipc = `(name, args) => fetch("ipc://localhost/" + name, { method: "POST",
  headers: { "Content-Type": "application/json" }, body: JSON.stringify(args) })
  .then(async (r) => ({ status: r.status, body: await r.text().then((t) => { try { return JSON.parse(t); } catch { return t; } }) }))`;

// Waits until `journal_list` answers an empty list and asserts that it does; with `close`,
// first closes whatever journals it lists (a failed journey may have left one open).
export async function journalsEmpty(driver, { close = false } = {}) {
  const list = () => driver.run(`return (${ipc})("journal_list", {});`);
  let journals = await list();
  for (const entry of close && Array.isArray(journals.body) ? journals.body : []) {
    await driver.run(`return (${ipc})("journal_close", ${JSON.stringify({ capture: entry.capture })});`);
  }
  for (let i = 0; i < 100 && !(journals.status === 200 && journals.body.length === 0); i++) {
    await new Promise((resolve) => setTimeout(resolve, 100));
    journals = await list();
  }
  assert(journals.status === 200 && journals.body.length === 0, `journal_list ${JSON.stringify(journals)}`);
}

// Opens a project from the library and its Record view, and waits for the line `cue` there.
export async function openInRecordView(driver, project, cue) {
  await waitIn(driver, `document.querySelector('[data-project="${project}"]')`, 20000);
  await driver.run(`document.querySelector('[data-project="${project}"]').click();`);
  await waitIn(driver, `document.querySelector("[data-tab=rec]")`, 20000);
  await driver.click("[data-tab=rec]");
  await waitIn(driver, `document.querySelector("[data-test=record-view]") && document.querySelector("[data-cue=${cue}]")`, 20000);
}

// Opens the booth window from the main window (unless it is open) and answers its handle.
export async function openBooth(driver) {
  const main = await driver.current();
  const labels = await driver.run(`return (${ipc})("shell:window:list", {});`);
  if (!labels.body.includes("booth")) {
    const opened = await driver.run(`return (${ipc})("shell:webview:create_window", { label: "booth", title: "Monitor" });`);
    assert(opened.status === 200, `booth window: ${JSON.stringify(opened)}`);
  }
  let booth;
  for (let i = 0; i < 100 && !booth; i++) {
    booth = (await driver.windows()).find((handle) => handle !== main);
    if (!booth) await new Promise((r) => setTimeout(r, 100));
  }
  assert(booth, "no booth window handle");
  return booth;
}

// Opens the booth from the main window's layout menu and answers the new window's handle.
export async function detachMonitor(driver) {
  const before = await driver.windows();
  await driver.click("[data-test=layout-button]");
  await waitIn(driver, `(() => { const b = [...document.querySelectorAll("[role=menu] button.entry")].find((e) => e.textContent.trim() === "Detach the monitor"); b?.click(); return !!b; })()`);
  let booth;
  for (let i = 0; i < 200 && !booth; i++) {
    booth = (await driver.windows()).find((handle) => !before.includes(handle));
    if (!booth) await new Promise((r) => setTimeout(r, 100));
  }
  assert(booth, "no booth window");
  return booth;
}

// WebDriver's codes of the keys without a character.
export const KEY = { end: "\uE010", home: "\uE011", left: "\uE012", up: "\uE013", right: "\uE014", down: "\uE015", enter: "\uE007", escape: "\uE00C", ctrl: "\uE009", shift: "\uE008", delete: "\uE017" };

// With DUBDESK_SCREENSHOTS naming a folder, the window is shot there in both languages.
export async function shoot(driver, name) {
  const shotsDir = process.env.DUBDESK_SCREENSHOTS;
  if (!shotsDir) return;
  mkdirSync(shotsDir, { recursive: true });
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  for (const lang of ["en", "uk"]) {
    await driver.run(`localStorage.setItem("dubdesk.lang", ${JSON.stringify(lang)}); window.dispatchEvent(new StorageEvent("storage", { key: "dubdesk.lang", newValue: ${JSON.stringify(lang)} }));`);
    await waitIn(driver, `document.documentElement.lang === ${JSON.stringify(lang)}`);
    await sleep(300);
    writeFileSync(join(shotsDir, `${name}-${lang}.png`), Buffer.from(await driver.screenshot(), "base64"));
  }
  await driver.run(`localStorage.setItem("dubdesk.lang", "en"); window.dispatchEvent(new StorageEvent("storage", { key: "dubdesk.lang", newValue: "en" }));`);
  await waitIn(driver, `document.documentElement.lang === "en"`);
}

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// The desktop's file or folder chooser, answered as a user would: the location typed, then
// Enter until the dialog goes (a folder's first Enter may only open it).
const dialogWindows = (title) => {
  try {
    return execFileSync("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`], { encoding: "utf8" }).trim().split("\n").filter(Boolean);
  } catch {
    return [];
  }
};

export async function answerFileDialog(title, path) {
  let window;
  for (let i = 0; i < 100 && !window; i++) {
    window = dialogWindows(title)[0];
    if (!window) await pause(100);
  }
  assert(window, `no file dialog "${title}"`);
  await pause(500);

  execFileSync("xdotool", ["windowfocus", "--sync", window]);
  execFileSync("xdotool", ["key", "--window", window, "ctrl+l"]);
  await pause(300);
  execFileSync("xdotool", ["key", "--window", window, "ctrl+a"]);
  execFileSync("xdotool", ["type", "--window", window, "--delay", "5", path]);
  await pause(300);
  // The first Return may only close the completion of the typed name.
  for (let i = 0; i < 100 && dialogWindows(title).includes(window); i++) {
    if (i % 10 === 0) execFileSync("xdotool", ["key", "--window", window, "Return"]);
    await pause(100);
  }
}

// The desktop's folder chooser, which opens on its recent files, where a typed folder cannot
// be chosen: it goes to the home folder first (Alt+Home), then the folder's path is typed
// (without the "/" that the entry's completion offers) and entered, and the dialog's Open
// button chooses it.
export async function answerFolderDialog(title, path) {
  let window;
  for (let i = 0; i < 100 && !window; i++) {
    window = dialogWindows(title)[0];
    if (!window) await pause(100);
  }
  assert(window, `no folder dialog "${title}"`);
  await pause(500);
  execFileSync("xdotool", ["windowfocus", "--sync", window]);
  execFileSync("xdotool", ["key", "--window", window, "alt+Home"]);
  await pause(500);
  execFileSync("xdotool", ["key", "--window", window, "ctrl+l"]);
  await pause(300);
  execFileSync("xdotool", ["key", "--window", window, "ctrl+a"]);
  execFileSync("xdotool", ["type", "--window", window, "--delay", "5", path]);
  await pause(500);
  execFileSync("xdotool", ["key", "--window", window, "Delete"]);
  await pause(300);
  execFileSync("xdotool", ["key", "--window", window, "Return"]);
  await pause(500);
  for (let i = 0; i < 100 && dialogWindows(title).includes(window); i++) {
    if (i % 10 === 0) execFileSync("xdotool", ["key", "--window", window, "alt+o"]);
    await pause(100);
  }
  assert(!dialogWindows(title).includes(window), `the folder dialog "${title}" stayed open`);
}
