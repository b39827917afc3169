// Journeys through the models settings: the studio's own models folder is shown with every
// pack it can download, in both languages.
import { existsSync } from "node:fs";
import { join } from "node:path";
import { docShot } from "./frame_journeys.mjs";
import { assert, waitIn } from "./page.mjs";

// The sheet fades in: a picture taken meanwhile shows the page behind it.
const settled = `document.getAnimations().every((animation) => animation.playState !== "running")`;

const setLang = (lang) =>
  `localStorage.setItem("dubdesk.lang", "${lang}"); dispatchEvent(new StorageEvent("storage", { key: "dubdesk.lang" }));`;

export const modelJourneys = (dataFolder) => [
  ["the models settings show the default models folder, made on first look, and every pack to download", async (driver) => {
    await driver.run(setLang("en"));
    await waitIn(driver, `document.documentElement.lang === "en" && document.querySelector("[data-test=settings]")`);
    await driver.click("[data-test=settings]");
    await waitIn(driver, `document.querySelector("[data-tab=models]")`);
    await driver.click("[data-tab=models]");
    const folder = join(dataFolder, "models");
    const shown = await waitIn(driver, `document.querySelector("[data-test=models-dir]")?.textContent`);
    assert(shown === folder, `models folder ${shown}`);
    assert(existsSync(folder), "the models folder was not made");
    const packs = await driver.run(
      `return [...document.querySelectorAll("[data-pack]")].map((row) => [row.dataset.pack, Boolean(row.querySelector("button"))]);`,
    );
    assert(
      JSON.stringify(packs) === '[["turbo",true],["large",true],["translate",true],["separate",true],["separateFilm",true]]',
      `packs ${JSON.stringify(packs)}`,
    );
    await waitIn(driver, `document.querySelector("[data-test=download-all]") && ${settled}`);
    await docShot(driver, "models-en");
    await driver.run(setLang("uk"));
    await waitIn(driver, `document.documentElement.lang === "uk" && document.querySelector("[data-test=models-dir]") && ${settled}`);
    await docShot(driver, "models-uk");
    await driver.run(setLang("en"));
    await waitIn(driver, `document.documentElement.lang === "en"`);
    await driver.press(["\uE00C"]);
    await waitIn(driver, `!document.querySelector("[data-test=prefs-sheet]")`);
  }],
];
