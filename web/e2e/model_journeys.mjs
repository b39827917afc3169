// Journeys through the models settings: the studio's own models folder with every pack it can
// download, the model files moved to a picked folder and back, a pack made present shown as
// ready, in both languages, and an import refused for a file that is not the catalogue's.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { docShot } from "./frame_journeys.mjs";
import { answerFolderDialog, assert, ipc, waitIn } from "./page.mjs";

// The sheet fades in: a picture taken meanwhile shows the page behind it.
const settled = `document.getAnimations().every((animation) => animation.playState !== "running")`;

const setLang = (lang) =>
  `localStorage.setItem("dubdesk.lang", "${lang}"); dispatchEvent(new StorageEvent("storage", { key: "dubdesk.lang" }));`;

const shown = (driver) => waitIn(driver, `document.querySelector("[data-test=models-dir]")?.textContent`);
// Each pack row: its id, whether it offers a download, whether it shows "ready".
const rows = (driver) =>
  driver.run(`return [...document.querySelectorAll("[data-pack]")].map((row) => [row.dataset.pack, Boolean(row.querySelector("button")), Boolean(row.querySelector(".tag"))]);`);
const settings = (dataFolder) => JSON.parse(readFileSync(join(dataFolder, "settings.json"), "utf8"));

async function openModelsTab(driver) {
  await waitIn(driver, `document.documentElement.lang === "en" && document.querySelector("[data-test=settings]")`);
  await driver.click("[data-test=settings]");
  await waitIn(driver, `document.querySelector("[data-tab=models]")`);
  await driver.click("[data-tab=models]");
}

async function closeSheet(driver) {
  await driver.press(["\uE00C"]);
  await waitIn(driver, `!document.querySelector("[data-test=prefs-sheet]")`);
}

// Both languages' pictures of the sheet as it stands.
async function shots(driver, name) {
  await waitIn(driver, `document.querySelector("[data-test=models-dir]") && ${settled}`);
  await docShot(driver, `${name}-en`);
  await driver.run(setLang("uk"));
  await waitIn(driver, `document.documentElement.lang === "uk" && document.querySelector("[data-test=models-dir]") && ${settled}`);
  await docShot(driver, `${name}-uk`);
  await driver.run(setLang("en"));
  await waitIn(driver, `document.documentElement.lang === "en"`);
}

// The rows agree with what auto_models reports: a download for a pack with bytes missing,
// "ready" for a complete one (the demo pack is not listed).
async function rowsAsReported(driver) {
  const reply = await driver.run(`return (${ipc})("auto_models", {});`);
  assert(reply.status === 200, `auto_models: ${JSON.stringify(reply)}`);
  const expected = reply.body.packs.filter((pack) => pack.id !== "demo").map((pack) => [pack.id, pack.missing > 0, pack.missing === 0]);
  const listed = await waitIn(driver, `(() => {
    const now = [...document.querySelectorAll("[data-pack]")].map((row) => [row.dataset.pack, Boolean(row.querySelector("button")), Boolean(row.querySelector(".tag"))]);
    return JSON.stringify(now) === ${JSON.stringify(JSON.stringify(expected))} && now;
  })()`).catch(async () => rows(driver));
  assert(JSON.stringify(listed) === JSON.stringify(expected), `rows ${JSON.stringify(listed)}, reported ${JSON.stringify(expected)}`);
  return reply.body;
}

export const modelJourneys = (dataFolder) => [
  ["the models settings show the default models folder, made on first look, and every pack to download", async (driver) => {
    await driver.run(setLang("en"));
    await openModelsTab(driver);
    const folder = join(dataFolder, "models");
    const dir = await shown(driver);
    assert(dir === folder, `models folder ${dir}`);
    assert(existsSync(folder), "the models folder was not made");
    const packs = await rows(driver);
    assert(
      JSON.stringify(packs) === '[["turbo",true,false],["large",true,false],["translate",true,false],["separate",true,false],["separateFilm",true,false]]',
      `packs ${JSON.stringify(packs)}`,
    );
    await rowsAsReported(driver);
    await waitIn(driver, `document.querySelector("[data-test=download-all]") && ${settled}`);
    await shots(driver, "models");
    await closeSheet(driver);
  }],

  ["the models move to a folder picked in the desktop's dialog and back to the default folder", async (driver) => {
    const folder = join(dataFolder, "models");
    const picked = mkdtempSync(join(tmpdir(), "dubdesk-models-"));
    // A file of the user's stays where it was: the old folder is cleared of model files only.
    writeFileSync(join(folder, "notes.txt"), "mine");
    try {
      await openModelsTab(driver);
      await shown(driver);
      await driver.click("[data-test=models-change]");
      await answerFolderDialog("Folder for models", picked);
      const moved = await waitIn(driver, `document.querySelector("[data-test=models-default]") && document.querySelector("[data-test=models-dir]")?.textContent`, 20000);
      assert(moved === picked, `models folder after the move ${moved}`);
      assert(settings(dataFolder).models === picked, `settings.json ${JSON.stringify(settings(dataFolder))}`);
      const info = await rowsAsReported(driver);
      assert(info.dir === picked && info.custom === true, `auto_models ${JSON.stringify(info)}`);
      assert(readdirSync(folder).join() === "notes.txt", `the old folder holds ${readdirSync(folder)}`);
      await shots(driver, "models-moved");

      await driver.click("[data-test=models-default]");
      const back = await waitIn(driver, `!document.querySelector("[data-test=models-default]") && document.querySelector("[data-test=models-dir]")?.textContent`, 20000);
      assert(back === folder, `models folder after going back ${back}`);
      assert(settings(dataFolder).models === null, `settings.json ${JSON.stringify(settings(dataFolder))}`);
      assert(!existsSync(picked), "the picked folder, empty, was not removed");
      assert(!(await driver.run(`return Boolean(document.querySelector("[data-test=models-error]"));`)), "an error is shown");
      await closeSheet(driver);
    } finally {
      rmSync(join(folder, "notes.txt"), { force: true });
      rmSync(picked, { recursive: true, force: true });
    }
  }],

  ["a pack whose files are in the models folder at their catalogue sizes shows as ready", async (driver) => {
    const folder = join(dataFolder, "models");
    mkdirSync(folder, { recursive: true });
    // The separation model, sparse: only its length counts for presence.
    execFileSync("truncate", ["-s", "304321552", join(folder, "htdemucs.onnx")]);
    try {
      await openModelsTab(driver);
      await shown(driver);
      const info = await rowsAsReported(driver);
      assert(info.packs.find((pack) => pack.id === "separate").missing === 0, `auto_models ${JSON.stringify(info)}`);
      const ready = await driver.run(`return document.querySelector("[data-pack=separate] .tag")?.textContent.trim();`);
      assert(ready === "ready", `the separate pack shows ${ready}`);
      await shots(driver, "models-ready");
      await closeSheet(driver);
    } finally {
      rmSync(join(folder, "htdemucs.onnx"), { force: true });
    }
  }],
  ["an import from a folder stops at a file whose bytes are not the catalogue's and keeps nothing of it", async (driver) => {
    const folder = join(dataFolder, "models");
    const picked = mkdtempSync(join(tmpdir(), "dubdesk-import-"));
    // The translation model's configuration at its catalogue length, with other bytes.
    writeFileSync(join(picked, "madlad400-3b-mt-config.json"), "{}".padEnd(749, " "));
    try {
      await openModelsTab(driver);
      await shown(driver);
      await driver.click("[data-test=models-import]");
      await answerFolderDialog("Folder with models", picked);
      const error = await waitIn(driver, `document.querySelector("[data-test=models-error]")?.textContent`, 20000);
      assert(error === "madlad400-3b-mt-config.json: the checksum didn't match; the file was discarded", `error ${error}`);
      assert(readdirSync(folder).length === 0, `the models folder holds ${readdirSync(folder)}`);
      await rowsAsReported(driver);
      await closeSheet(driver);
    } finally {
      rmSync(picked, { recursive: true, force: true });
    }
  }],

];
