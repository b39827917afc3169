// Journeys through the interface fonts: a font file lying in the fonts folder is chosen as
// the text font, the interface is drawn in it, and removing it brings the built-in face back;
// the installed family of the same name is drawn the same.
import { copyFileSync, existsSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { docShot } from "./frame_journeys.mjs";
import { assert, ipc, waitIn } from "./page.mjs";

const SERIF = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
const ADDED = "DejaVuSerif-0a1b2c3d.ttf";

// The width of a sample word in the body's font, and the body's font family.
const drawn = `(() => {
  const probe = document.createElement("span");
  probe.textContent = "Hamburgefonstiv";
  document.body.append(probe);
  const width = probe.getBoundingClientRect().width;
  probe.remove();
  return { width, family: getComputedStyle(document.body).fontFamily };
})()`;

// Clicks the menu entry of that label (the last one of several: added fonts come last).
const clickEntry = (label, first = false) => `(() => {
  const entries = [...document.querySelectorAll("[role=menu] button.entry")].filter((b) => b.textContent.trim() === ${JSON.stringify(label)});
  const entry = ${first} ? entries[0] : entries.at(-1);
  entry?.click();
  return Boolean(entry);
})()`;

export const fontJourneys = (dataFolder) => [
  ["an added font chosen as the text font redraws the interface, and removing it brings the built-in face back", async (driver) => {
    await driver.run(`localStorage.setItem("dubdesk.lang", "en"); dispatchEvent(new StorageEvent("storage", { key: "dubdesk.lang" }));`);
    await waitIn(driver, `document.documentElement.lang === "en"`);
    const folder = join(dataFolder, "fonts");
    mkdirSync(folder, { recursive: true });
    copyFileSync(SERIF, join(folder, ADDED));
    const before = await driver.run(`return ${drawn};`);
    assert(before.family.includes("Dubdesk Text"), `built-in family ${before.family}`);
    await docShot(driver, "fonts-built-in");

    await driver.click("[data-test=settings]");
    await waitIn(driver, `document.querySelector("[data-tab=ui]")`);
    await driver.click("[data-tab=ui]");
    await waitIn(driver, `document.querySelector("[data-test=font-panel]")`);
    await driver.click("[data-test=font-text]");
    await waitIn(driver, clickEntry("DejaVu Serif"));
    const chosen = await waitIn(driver, `(() => { const now = ${drawn}; return now.family.startsWith("StudioText") && now; })()`);
    assert(Math.abs(chosen.width - before.width) > 1, `the sample kept its width ${before.width}`);
    const stored = await driver.run(`return JSON.parse(localStorage.getItem("dubdesk.prefs.v2")).fontText;`);
    assert(stored === `file:${ADDED}`, `stored choice ${stored}`);
    await docShot(driver, "fonts-added-font");

    await driver.click("[data-test=font-text]");
    await waitIn(driver, clickEntry("Remove font"));
    const title = await waitIn(driver, `document.querySelector("[data-test=confirm-ok]") && document.querySelector("[role=alertdialog]")?.textContent`);
    assert(title.includes("DejaVu Serif"), `confirmation ${title}`);
    await driver.click("[data-test=confirm-ok]");
    const back = await waitIn(driver, `(() => { const now = ${drawn}; return now.family.includes("Dubdesk Text") && !now.family.startsWith("StudioText") && now; })()`);
    assert(Math.abs(back.width - before.width) < 0.5, `built-in width ${before.width}, now ${back.width}`);
    assert(!existsSync(join(folder, ADDED)), "the font file is still in the fonts folder");
    const list = await driver.run(`return (${ipc})("fonts", {});`);
    assert(list.status === 200 && list.body.added.length === 0, `added fonts ${JSON.stringify(list.body.added)}`);
    const cleared = await driver.run(`return JSON.parse(localStorage.getItem("dubdesk.prefs.v2")).fontText;`);
    assert(cleared === "", `stored choice after removal ${cleared}`);

    // The installed family of the same name comes through the system's local fonts.
    await driver.click("[data-test=font-text]");
    await waitIn(driver, clickEntry("DejaVu Serif", true));
    const local = await waitIn(driver, `(() => { const now = ${drawn}; return now.family.startsWith("StudioText") && now; })()`);
    assert(Math.abs(local.width - chosen.width) < 0.5, `installed width ${local.width}, added ${chosen.width}`);
    await driver.click("[data-test=font-text]");
    await waitIn(driver, clickEntry("Inter (default)"));
    await waitIn(driver, `!getComputedStyle(document.body).fontFamily.startsWith("StudioText")`);
    await driver.press(["\uE00C"]);
    await waitIn(driver, `!document.querySelector("[data-test=prefs-sheet]")`);
  }],
];
