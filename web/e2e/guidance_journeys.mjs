// Journeys through the guidance from a fresh profile: the consent question first, then the
// level question; a first recording switches the first steps on and the coach points at the
// way to a project, then at the microphone once one is open; a tip's "Show me" goes to its
// control; and the Models tab with its folder moved and brought back.
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { appData } from "./app_data.mjs";
import { docShot } from "./frame_journeys.mjs";
import { makeProject } from "./media_library.mjs";
import { answerFolderDialog, assert, ipc, KEY, waitIn } from "./page.mjs";

const PROJECT = "guide-film";
const shown = (test) => `!!document.querySelector("[data-test=${test}]")`;
const stored = `JSON.parse(localStorage.getItem("dubdesk.prefs.v2") ?? "{}")`;
const settled = `document.getAnimations().every((animation) => animation.playState !== "running")`;
const setLang = (lang) =>
  `localStorage.setItem("dubdesk.lang", "${lang}"); dispatchEvent(new StorageEvent("storage", { key: "dubdesk.lang" }));`;
// The coach's bubble: its title, and whether it stands next to the mark it was sent to.
const coach = (target) => `(() => {
  const bubble = document.querySelector("[data-test=coach]");
  const marked = [...document.querySelectorAll(${JSON.stringify(target)})].find((el) => el.getBoundingClientRect().width > 2);
  if (!bubble || !marked || getComputedStyle(bubble).visibility === "hidden") return null;
  const a = bubble.getBoundingClientRect(), b = marked.getBoundingClientRect();
  const near = Math.min(Math.abs(a.top - b.bottom), Math.abs(b.top - a.bottom)) <= 16;
  const inside = a.left >= 8 && a.right <= innerWidth - 8 && a.width === 280;
  return near && inside && bubble.querySelector("b").textContent;
})()`;

// Pictures of the window in both languages, once the language shows in `check`.
async function bothShots(driver, name, check) {
  await waitIn(driver, settled);
  await docShot(driver, `${name}-en`);
  await driver.run(setLang("uk"));
  await waitIn(driver, `document.documentElement.lang === "uk" && ${check} && ${settled}`);
  // The Cyrillic faces load when first needed: the picture waits for them.
  await driver.run(`const families = new Set([...document.querySelectorAll("body, h2, h3, b, button")].map((el) => getComputedStyle(el).fontFamily));
    await Promise.all([...families].flatMap((family) => ["400", "600", "700"].map((weight) => document.fonts.load(weight + " 14px " + family, "Зчогопочнемо"))));
    await document.fonts.ready;
    // Drawn with them: two frames after they came.
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));`);
  await waitIn(driver, settled);
  await docShot(driver, `${name}-uk`);
  await driver.run(setLang("en"));
  await waitIn(driver, `document.documentElement.lang === "en"`);
}

export function guidanceJourneys() {
  const home = mkdtempSync(join(tmpdir(), "dubdesk-guide-"));
  const data = join(home, "data");
  const library = join(home, "Halvorne Dubdesk");
  const settings = () => JSON.parse(readFileSync(join(appData(data), "settings.json"), "utf8"));

  return [
    ["from a fresh profile the consent comes first, then the level question; a first recording switches the first steps on and the coach points at the way to a project", async (_driver, app) => {
      makeProject(library, PROJECT, "Guide film", ["-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2"]);
      // Nothing but the library's place: no consent answered, no web storage.
      const driver = await app.restart({ HOME: home, XDG_DATA_HOME: data }, { guided: true });
      await waitIn(driver, shown("privacy-ask"), 20000);
      assert(!(await driver.run(`return ${shown("tip-window")};`)), "the tips came before the consent question");
      await driver.click("[data-test=privacy-continue]");
      // The folder the studio suggests is the library's place.
      await waitIn(driver, `${shown("keep-here")} || ${shown("library")}`, 20000);
      if (await driver.run(`return ${shown("keep-here")};`)) await driver.run(`document.querySelector("[data-test=keep-here]").click();`);
      const title = await waitIn(driver, `document.querySelector("#tip-window-title")?.textContent`, 20000);
      assert(title === "Where shall we start?", `tip window ${title}`);
      await bothShots(driver, "tip-level", `document.querySelector("#tip-window-title")?.textContent === "З чого почнемо?"`);

      await driver.click("[data-test=tip-level-new]");
      const prefs = await waitIn(driver, `${stored}.level === "new" && ${stored}`);
      assert(prefs.steps.on === true && prefs.steps.hidden === false && prefs.steps.done.length === 0, `stored ${JSON.stringify(prefs)}`);
      const pill = await waitIn(driver, `document.querySelector("[data-test=steps-pill]")?.textContent.trim()`);
      assert(pill === "0/8", `pill ${pill}`);
      const bubble = await waitIn(driver, coach(`[data-onboard=demo], [data-onboard=import]`));
      assert(bubble === "Open a project", `bubble ${bubble}`);
      const tip = await waitIn(driver, `document.querySelector("#tip-window-title")?.textContent === "Tip of the day" && document.querySelector("[data-tip].on h3")?.textContent`);
      assert(tip === "Check the microphone first", `first tip ${tip}`);
      await bothShots(driver, "tip-window", `document.querySelector("#tip-window-title")?.textContent === "Порада дня"`);
      // The arrows step through the tips while the pointer is over the window.
      await driver.pointTo("[data-test=tip-window] h3");
      await driver.press([KEY.right]);
      const next = await waitIn(driver, `document.querySelector("[data-tip].on")?.dataset.tip !== "mic" && document.querySelector("[data-tip].on").dataset.tip`);
      assert(next === "headphones" && (await driver.run(`return ${stored}.tipAt;`)) === "headphones", `next tip ${next}`);
      await driver.click("[data-test=tip-close]");
      await waitIn(driver, `!${shown("tip-window")}`);

      await driver.click("[data-test=steps-pill]");
      await waitIn(driver, `${shown("steps-pop")} && document.querySelector("[data-step=open].next [data-test=demo-offer]")`);
      await bothShots(driver, "first-steps", `document.querySelector("#first-steps-title")?.textContent === "Перші кроки"`);
      await driver.press([KEY.escape]);
      await waitIn(driver, `!${shown("steps-pop")}`);
    }],

    ["opening a project ticks off its step in the stored preferences and the bubble moves to the microphone; Got it closes it for the run", async (driver) => {
      await driver.run(`document.querySelector('[data-project="${PROJECT}"]').click();`);
      const done = await waitIn(driver, `${stored}.steps.done.length > 0 && ${stored}.steps.done`, 20000);
      assert(JSON.stringify(done) === '["open"]', `done ${JSON.stringify(done)}`);
      const pill = await waitIn(driver, `document.querySelector("[data-test=steps-pill]")?.textContent.trim() === "1/8" && "1/8"`);
      assert(pill === "1/8", `pill ${pill}`);
      const bubble = await waitIn(driver, coach("[data-onboard=mic]"));
      assert(bubble === "Turn on the microphone", `bubble ${bubble}`);
      assert(!(await driver.run(`return ${shown("input-panel")};`)), "the mic step opened the input panel");
      await bothShots(driver, "coach", `document.querySelector("[data-test=coach] b")?.textContent === "Увімкніть мікрофон"`);
      await driver.click("[data-test=coach-got-it]");
      await waitIn(driver, `!${shown("coach")}`);
      // Dismissed for the run: another workspace and back bring no bubble.
      await driver.click("[data-tab=markup]");
      await driver.click("[data-tab=rec]");
      await waitIn(driver, `document.body.dataset.view === "rec"`);
      await new Promise((resolve) => setTimeout(resolve, 1800));
      assert(!(await driver.run(`return ${shown("coach")};`)), "the dismissed step came back");
    }],

    ["a tip's Show me goes to its workspace and points at its control", async (driver) => {
      await driver.click("[data-test=help-button]");
      const entries = await waitIn(driver, `[...document.querySelectorAll("[role=menu] button")].some((b) => b.textContent.includes("Tip of the day")) && [...document.querySelectorAll("[role=menu] button")].map((b) => b.textContent.trim())`);
      assert(entries.slice(1, 4).join("|") === "Tip of the day|First steps|Open the demo", `help menu ${JSON.stringify(entries)}`);
      await driver.run(`[...document.querySelectorAll("[role=menu] button")].find((b) => b.textContent.includes("Tip of the day")).click();`);
      await waitIn(driver, shown("tip-window"));
      for (let i = 0; i < 40 && (await driver.run(`return document.querySelector("[data-tip].on")?.dataset.tip;`)) !== "markup"; i++) await driver.click("[data-test=tip-next]");
      await driver.click("[data-test=tip-show]");
      const bubble = await waitIn(driver, `document.body.dataset.view === "markup" && ${coach("[data-onboard=markupAdd]")}`, 10000);
      assert(bubble === "Where lines come from", `bubble ${bubble}`);
      await driver.click("[data-test=tip-close]");
      // A press on the control the bubble points at closes it.
      await driver.run(`document.querySelector("[data-onboard=markupAdd]").dispatchEvent(new PointerEvent("pointerdown", { bubbles: true }));`);
      await waitIn(driver, `!${shown("coach")}`);
    }],

    ["the Models tab lists each pack with its size and state and Download all; the folder moves to a chosen one and back; Open “Bed” goes to the mix", async (driver) => {
      await driver.click("[data-test=settings]");
      await driver.click("[data-tab=models]");
      const reply = await driver.run(`return (${ipc})("auto_models", {});`);
      assert(reply.status === 200, `auto_models ${JSON.stringify(reply)}`);
      const wanted = reply.body.packs.filter((pack) => pack.id !== "demo").map((pack) => [pack.id, pack.missing === 0 ? "ready" : "Download"]);
      const rows = await waitIn(driver, `(() => {
        const rows = [...document.querySelectorAll("[data-pack]")].map((row) => [row.dataset.pack, (row.querySelector(".tag, button")?.textContent ?? "").trim(), row.querySelector(".size")?.textContent ?? ""]);
        return rows.length === ${wanted.length} && rows;
      })()`);
      assert(JSON.stringify(rows.map(([id, state]) => [id, state])) === JSON.stringify(wanted), `rows ${JSON.stringify(rows)}`);
      assert(rows.every(([, , size]) => /^\d+(\.\d)? [GM]B$/.test(size)), `sizes ${JSON.stringify(rows)}`);
      const all = await waitIn(driver, `document.querySelector("[data-test=download-all]")?.textContent.trim()`);
      assert(/^Download all, \d+\.\d GB$/.test(all), `download all ${all}`);
      await bothShots(driver, "models-tab", `document.querySelector("[data-tab=models]")?.textContent.trim() === "Моделі"`);

      const picked = mkdtempSync(join(tmpdir(), "dubdesk-guide-models-"));
      try {
        await driver.click("[data-test=models-change]");
        await answerFolderDialog("Folder for models", picked);
        const moved = await waitIn(driver, `document.querySelector("[data-test=models-default]") && document.querySelector("[data-test=models-dir]")?.textContent`, 20000);
        assert(moved === picked && settings().models === picked, `moved to ${moved}, settings ${JSON.stringify(settings())}`);
        await driver.click("[data-test=models-default]");
        const back = await waitIn(driver, `!document.querySelector("[data-test=models-default]") && document.querySelector("[data-test=models-dir]")?.textContent`, 20000);
        assert(back === join(appData(data), "models") && settings().models === null, `back at ${back}, settings ${JSON.stringify(settings())}`);
      } finally {
        rmSync(picked, { recursive: true, force: true });
      }

      await driver.click("[data-test=open-bed]");
      await waitIn(driver, `!${shown("prefs-sheet")} && document.body.dataset.view === "fx" && document.querySelector("[data-switch=mix].on")`);
    }],
  ];
}
