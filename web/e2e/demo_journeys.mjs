// The demo offer on a fresh library with stand-ins of the demo pack in the default models
// folder: with one file missing it offers the download with its size; with the whole pack
// "Open the demo" builds the demo project and opens it on its nine lines.
import { existsSync, mkdtempSync, readFileSync, readdirSync, renameSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { prepareAppData } from "./app_data.mjs";
import { DEMO_SIZES, makeDemoPack } from "./demo_pack.mjs";
import { assert, shoot, waitIn } from "./page.mjs";

const click = (driver, selector) => driver.run(`document.querySelector(${JSON.stringify(selector)}).click();`);

export const demoJourneys = [
  ["on a fresh library the demo offer shows what is left to download, and with the whole pack builds the demo and opens it", async (_driver, app) => {
    const home = mkdtempSync(join(tmpdir(), "dubdesk-demo-"));
    const data = join(home, "data");
    const models = join(prepareAppData(data), "models");
    makeDemoPack(models);
    const aside = join(home, "tears-of-steel-music.flac");
    renameSync(join(models, "tears-of-steel-music.flac"), aside);
    const driver = await app.restart({ HOME: home, XDG_DATA_HOME: data });

    await waitIn(driver, `document.querySelector("[data-test=keep-here]")`, 20000);
    await click(driver, "[data-test=keep-here]");
    await waitIn(driver, `document.querySelector("[data-test=library-empty]")`, 20000);
    const megabytes = Math.round(DEMO_SIZES["tears-of-steel-music.flac"] / 1e6);
    const offered = await waitIn(driver, `document.querySelector("[data-test=demo-size]")?.textContent.trim()`);
    assert(offered === `· ${megabytes} MB`, `offered ${offered}`);
    await shoot(driver, "demo-offer");

    // With the file back the pack is complete: the offer builds the demo without a download.
    renameSync(aside, join(models, "tears-of-steel-music.flac"));
    await click(driver, "[data-test=demo]");
    // A project whose lines have texts opens in the Record workspace, its cue list on the left.
    await waitIn(driver, `document.querySelector("[data-test=record-view]")`, 120000);
    await waitIn(driver, `document.querySelectorAll("[data-cue]").length === 9`, 20000);
    const texts = await driver.run(`return [...document.querySelectorAll("[data-cue]")].map((line) => line.textContent);`);
    assert(texts.some((t) => t.includes("You're a jerk, Thom.")), `lines ${JSON.stringify(texts)}`);
    await shoot(driver, "demo-project");

    const library = join(home, "Halvorne Dubdesk");
    const projects = readdirSync(library);
    assert(JSON.stringify(projects) === '["tears-of-steel"]', `library ${JSON.stringify(projects)}`);
    const record = JSON.parse(readFileSync(join(library, "tears-of-steel", "project.json"), "utf8"));
    assert(record.credit?.startsWith("Tears of Steel (CC) Blender Foundation"), `credit ${record.credit}`);
    assert(existsSync(join(library, "tears-of-steel", "stems", "original.json")), "no stems record");
    for (const [name, size] of Object.entries(DEMO_SIZES)) {
      assert(readFileSync(join(models, name)).length === size, `${name} changed in the models folder`);
    }
  }],
];
