// Journeys through the main window's frame: tooltips, menus by keyboard, the language menu,
// job progress, the close guard, rebinding a key across a restart, the palette and a start
// on a Ukrainian system.
import { writeFileSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { prepareAppData } from "./app_data.mjs";
import { assert, ipc, KEY, openBooth, waitIn } from "./page.mjs";

// Screenshots for the documentation, when a folder for them is named.
export async function docShot(driver, name) {
  const folder = process.env.DUBDESK_DOCS_SHOTS;
  if (!folder) return;
  mkdirSync(folder, { recursive: true });
  // Nothing under the pointer: no tooltip or hover in the picture.
  await driver.pointAt(1, 300);
  await waitIn(driver, `!document.querySelector(".tooltip")`);
  writeFileSync(join(folder, `${name}.png`), Buffer.from(await driver.screenshot(), "base64"));
}

// The visible words; details in brackets come from the native side as they are.
const visibleWords = `[...document.querySelector(".frame").innerText.replace(/\\([^)]*\\)/g, "").split(/[\\s·:,.()]+/)].filter((w) => /\\p{L}/u.test(w))`;
const storedPrefs = `JSON.parse(localStorage.getItem("dubdesk.prefs.v2") ?? "{}")`;

export const frameJourneys = [
  ["a tooltip appears over a title-bar button and hides when the pointer leaves", async (driver) => {
    // An earlier journey changed the stored language from this window, which hears no
    // storage event of its own: the choice is announced to it.
    await driver.run(`localStorage.setItem("dubdesk.lang", "en"); dispatchEvent(new StorageEvent("storage", { key: "dubdesk.lang" }));`);
    await waitIn(driver, `document.documentElement.lang === "en" && document.querySelector("[data-test=lang-button]")`);
    await docShot(driver, "frame-en");
    await driver.pointTo("[data-test=lang-button]");
    const shown = await waitIn(driver, `document.querySelector(".tooltip.shown")?.textContent.trim()`);
    assert(shown === "Language", `tooltip ${shown}`);
    const box = await driver.run(`const r = document.querySelector(".tooltip").getBoundingClientRect();
      const a = document.querySelector("[data-test=lang-button]").getBoundingClientRect();
      return { top: r.top, bottom: a.bottom, right: r.right, width: innerWidth };`);
    assert(box.top >= box.bottom && box.right <= box.width - 8, `tooltip placed ${JSON.stringify(box)}`);
    await driver.pointAt(400, 400);
    await waitIn(driver, `!document.querySelector(".tooltip")`);
  }],

  ["Ctrl+R does not reload the page and a right click shows no web-view menu", async (driver) => {
    await driver.run(`window.__stays = true; window.__menus = [];
      addEventListener("contextmenu", (e) => __menus.push(e.defaultPrevented));`);
    // Below the library's cards, whose own menu a right click would open.
    await driver.pointAt(800, 700);
    await driver.press(["r"], [KEY.ctrl]);
    await driver.actions([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" },
      actions: [{ type: "pointerDown", button: 2 }, { type: "pointerUp", button: 2 }] }]);
    const menus = await waitIn(driver, `window.__menus.length > 0 && window.__menus`);
    assert(JSON.stringify(menus) === "[true]", `context menu events ${JSON.stringify(menus)}`);
    const stays = await driver.run(`return window.__stays === true;`);
    assert(stays, "the page reloaded");
  }],

  ["the layout menu opens and is driven by the keyboard: arrows, type-ahead, Enter, Escape", async (driver) => {
    await driver.click("[data-test=layout-button]");
    const first = await waitIn(driver, `document.querySelector("[role=menu]") && document.activeElement?.textContent.trim()`);
    assert(first === "Save as layout 1", `focus on ${first}`);
    await driver.press([KEY.down]);
    const second = await driver.run(`return document.activeElement.textContent.trim();`);
    assert(second === "Save as layout 2", `after Down: ${second}`);
    await driver.press(["r"]);
    const typed = await driver.run(`return document.activeElement.textContent.trim();`);
    assert(typed === "Reset the layout", `after typing r: ${typed}`);
    await driver.press([KEY.up, KEY.enter]);
    const slot = await waitIn(driver, `!document.querySelector("[role=menu]") && ${storedPrefs}.slots?.[2]`);
    assert(/^1 screen( · \d+×\d+)?$/.test(slot.name), `saved layout ${JSON.stringify(slot)}`);

    await driver.click("[data-test=layout-button]");
    const entries = await waitIn(driver, `document.querySelector("[role=menu]") &&
      [...document.querySelectorAll("[role=menu] button")].map((b) => [b.textContent.trim(), b.disabled])`);
    assert(JSON.stringify(entries[3]) === JSON.stringify([`Layout 3 · ${slot.name}`, false]), `entries ${JSON.stringify(entries)}`);
    const keysReached = await driver.run(`window.__keys = 0; addEventListener("keydown", () => __keys++); return 0;`);
    await driver.press([KEY.escape]);
    await waitIn(driver, `!document.querySelector("[role=menu]")`);
    const reached = await driver.run(`return window.__keys;`);
    assert(reached === keysReached, `the menu's Escape reached the window ${reached} times`);
  }],

  ["the language menu switches every visible word at once, and the booth window follows", async (driver) => {
    const main = await driver.current();
    const booth = await openBooth(driver);
    const english = await waitIn(driver, `document.querySelector("[data-test=library-path]") && ${visibleWords}`);
    // The library's path and its projects' titles and ids are the user's, not the interface's.
    const neutral = new Set(await driver.run(`return [...document.querySelector("[data-test=library-path]").textContent.split(/[\\s/]+/),
      ...document.querySelector("[data-test=library-path]").textContent.split(/\\s+/), "Halvorne", "Dubdesk",
      ...[...document.querySelectorAll("[data-test=card-title], [data-project]")].flatMap((e) => [...(e.dataset.project ?? e.textContent).split(/[\\s·:,.()]+/)])];`));

    await driver.click("[data-test=lang-button]");
    await waitIn(driver, `document.querySelector("[role=menu]")`);
    const labels = await driver.run(`return [...document.querySelectorAll("[role=menu] button")].map((b) => b.textContent.trim());`);
    assert(labels[0] === "System: English" && labels.includes("Українська") && labels.includes("English"), `entries ${labels}`);
    await driver.press([KEY.end, KEY.enter]);
    const ukrainian = await waitIn(driver, `document.documentElement.lang === "uk" && ${visibleWords}`);
    const left = ukrainian.filter((word) => english.includes(word) && !neutral.has(word));
    assert(left.length === 0, `English words left: ${left}`);
    const mic = await driver.run(`return document.querySelector("[data-test=mic]").textContent.trim();`);
    assert(mic === "Увімкнути мікрофон", `microphone button ${mic}`);

    await driver.switchTo(booth);
    const title = await waitIn(driver, `document.documentElement.lang === "uk" && document.querySelector("[data-test=booth-title]")?.textContent`);
    assert(title === "Монітор", `booth title ${title}`);
    await driver.switchTo(main);
    await driver.run(`return (${ipc})("shell:window:close", { label: "booth" });`);
  }],

  ["a job event drives the status bar's progress and time left", async (driver) => {
    // The page's clock is moved by hand, so the estimate does not wait on real time.
    await driver.run(`window.__now = Date.now(); Date.now = () => window.__now;`);
    const emit = (done) => driver.run(`return (${ipc})("shell:event:emit_to", { label: "main", event: "job",
      payload: { project: "e2e-film", kind: "process", stage: "scan", done: ${done} } });`);
    await emit(0);
    const start = await waitIn(driver, `document.querySelector("[data-test=job-text]")?.textContent.trim()`);
    // In the language the journey before left.
    assert(/^(Processing · reading frames|Обробка · читання кадрів) 0 %$/.test(start), `job ${start}`);
    await driver.run(`window.__now += 60000;`);
    await emit(0.5);
    const half = await waitIn(driver, `document.querySelector("[data-test=job-text]")?.textContent.includes("50 %") &&
      document.querySelector("[data-test=job-text]").textContent.trim()`);
    const fill = await driver.run(`return getComputedStyle(document.querySelector("[data-test=job] .fill")).transform;`);
    assert(/ 50 % (≈ 1 min left|≈ 1 хв лишилось)$/.test(half), `job at half: ${half}`);
    assert(fill.startsWith("matrix(0.5"), `progress bar ${fill}`);
    await emit(1);
    await waitIn(driver, `!document.querySelector("[data-test=job]")`);
  }],

  ["the close guard keeps the window open with a take only in memory, and shows its banner", async (driver) => {
    await driver.run(`window.__dubdeskFrame.recovery.takes.push({ project: "e2e-film", title: "E2E film", line: "L1",
      capture: "0b6c1d2e-3f40-4a51-8b62-7c83d94e0f15", error: { code: "io" }, meta: {}, seconds: 2.5, spooled: false, spoolError: null });`);
    const count = await waitIn(driver, `document.querySelector("[data-test=recovery-count]")?.textContent.trim()`);
    assert(/1/.test(count), `count ${count}`);
    await driver.click(".win-buttons button:last-child");
    const banner = await waitIn(driver, `document.querySelector("[data-test=banner-text]")?.textContent`);
    assert(/\(1\)/.test(banner), `banner ${banner}`);
    const windows = await driver.windows();
    assert(windows.length >= 1, "the main window closed");
    // Closing again gives the same answer until the take is dealt with.
    await driver.click("[data-test=banner-close]");
    await driver.click(".win-buttons button:last-child");
    await waitIn(driver, `document.querySelector("[data-test=banner-text]")`);
    await driver.run(`window.__dubdeskFrame.recovery.takes.splice(0); document.querySelector("[data-test=banner-close]").click();`);
  }],

  ["a shortcut rebound in the keys sheet survives a restart; the palette finds and runs commands", async (driver, app) => {
    // Back to English for the rest: the choice is stored, and followed after the restart.
    await driver.run(`localStorage.setItem("dubdesk.lang", "en"); dispatchEvent(new StorageEvent("storage", { key: "dubdesk.lang" }));`);
    await waitIn(driver, `document.documentElement.lang === "en"`);
    await driver.pointAt(400, 400);
    await driver.press(["?"], [KEY.shift]);
    await waitIn(driver, `document.querySelector("[data-test=keys-sheet]")`);
    await driver.click("[data-test=keys-edit]");
    await driver.click("[data-command='rec.play'] [data-test=keys-add]");
    await waitIn(driver, `document.querySelector("[data-test=keys-press]")`);
    await driver.press(["q"]);
    const keys = await waitIn(driver, `${storedPrefs}.keys?.["rec.play"]`);
    assert(JSON.stringify(keys) === '["KeyP","KeyQ"]', `stored ${JSON.stringify(keys)}`);
    // A key another command holds asks first.
    await driver.click("[data-command='rec.play'] [data-test=keys-add]");
    await driver.press(["f"]);
    const taken = await waitIn(driver, `document.querySelector("[data-test=keys-taken]")?.textContent`);
    assert(taken.includes("Play / pause film (record)"), `taken: ${taken}`);
    await driver.click("[data-test=keys-replace]");
    await waitIn(driver, `${storedPrefs}.keys?.["rec.film"]?.length === 0`);
    await driver.click("[data-test=keys-close]");

    await app.stored('"rec.film":[]');
    driver = await app.restart();
    await waitIn(driver, `document.querySelector("[data-test=app-name]")`);
    await driver.pointAt(400, 400);
    await driver.press(["?"], [KEY.shift]);
    const row = await waitIn(driver, `[...document.querySelectorAll("[data-command='rec.play'] .kbd")].map((k) => k.textContent.trim()).join(" ")`);
    assert(row === "P Q F", `Play take after the restart: ${row}`);
    const film = await driver.run(`return document.querySelector("[data-command='rec.film'] .keys").textContent.trim();`);
    assert(film === "none", `Play / pause film: ${film}`);
    await docShot(driver, "keys-sheet");
    await driver.press([KEY.escape]);
    await waitIn(driver, `!document.querySelector("[data-test=keys-sheet]")`);

    await driver.press(["k"], [KEY.ctrl]);
    await waitIn(driver, `document.activeElement?.closest("[data-test=palette]")`);
    await docShot(driver, "palette");
    await driver.press([..."shortc"]);
    const top = await waitIn(driver, `document.querySelector("[data-test=palette] [role=option]")?.dataset.command`);
    assert(top === "app.help", `first entry ${top}`);
    await driver.press([KEY.enter]);
    await waitIn(driver, `!document.querySelector("[data-test=palette]") && document.querySelector("[data-test=keys-sheet]")`);
    await driver.press([KEY.escape]);
  }],

  ["started on a Ukrainian system the frame comes up in Ukrainian", async (driver, app) => {
    // A data folder of its own, so no language choice is stored; the same library.
    const data = join(app.home, "data-uk");
    prepareAppData(data, { library: join(app.home, "Halvorne Dubdesk") });
    driver = await app.restart({ XDG_DATA_HOME: data, LANG: "uk_UA.UTF-8", LANGUAGE: undefined, LC_ALL: undefined, LC_MESSAGES: undefined });
    const lang = await waitIn(driver, `document.querySelector("[data-test=library-path]") && document.documentElement.lang`);
    assert(lang === "uk", `language ${lang}`);
    const words = await driver.run(`return [document.querySelector("[data-test=mic]").textContent.trim(),
      document.querySelector(".win-buttons button").getAttribute("aria-label")];`);
    assert(JSON.stringify(words) === '["Увімкнути мікрофон","Згорнути"]', `words ${words}`);
    await docShot(driver, "frame-uk");
    await driver.click("[data-test=lang-button]");
    const system = await waitIn(driver, `document.querySelector("[role=menu] button")?.textContent.trim()`);
    assert(system === "Системна: Українська", `system entry ${system}`);
    await driver.press([KEY.escape]);
  }],
];
