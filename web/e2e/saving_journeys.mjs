// Take saving through the real window: a measured take that its project refuses goes to the
// spool and is saved from the recovery list once the project takes it again; a capture's
// journal left by a killed studio is listed after the restart and recovered from the list.
import { existsSync, mkdirSync, readdirSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { docShot } from "./frame_journeys.mjs";
import { applicationPid } from "./input_journeys.mjs";
import { PROJECT } from "./media_library.mjs";
import { assert, ipc, waitIn } from "./page.mjs";

const frame = "window.__dubdeskFrame";
const countText = `document.querySelector("[data-test=recovery-count]")?.textContent.trim()`;
const listText = `document.querySelector("[data-test=recovery-list]")?.innerText`;
const statusText = `document.querySelector("[data-test=status-text]")?.textContent`;

// In the page: 1 s of a 440 Hz tone at -12 dBFS measured as a take of L1 and saved, as a
// pass that stops ends; answers whether it reached the project and what was measured.
const recordTake = `const f = ${frame};
  const sr = 48000, pcm = new Float32Array(sr);
  for (let i = 0; i < sr; i++) pcm[i] = 0.25 * Math.sin(2 * Math.PI * 440 * i / sr);
  const capture = { pcm, f0: 0, sr, at: 0, peak: 0.25, rms: 0.25 * Math.SQRT1_2, gaps: 0, chans: null,
                    journaled: Promise.resolve(true), syncWarn: false };
  const pass = { s: ${JSON.stringify(PROJECT)}, line: "L1", capture: crypto.randomUUID(), ws: 1, we: 2, beat: 0.5, pre: 1,
                 useBeeps: false, usePic: false, leader: false, stalled: false, variant: "full", said: {}, free: false,
                 guide: [], covers: [{ id: "L1", ix: 0, ws: 1, we: 2 }] };
  const take = await f.measureTake(pass, capture, null, false);
  return { saved: await f.saveTake(take), meta: take.meta, capture: pass.capture };`;

// Records a take while the project's takes folder stands aside and a plain file takes its
// place, so that the take cannot be stored; the folder is back afterwards.
async function recordRefused(driver, project) {
  const takes = join(project, "takes");
  mkdirSync(takes, { recursive: true });
  renameSync(takes, `${takes}-aside`);
  writeFileSync(takes, "not a folder");
  let result;
  try {
    result = await driver.run(recordTake);
  } finally {
    rmSync(takes);
    renameSync(`${takes}-aside`, takes);
  }
  assert(result.saved === false, `the take was stored: ${JSON.stringify(result)}`);
  return result;
}

const takeFiles = (project) => {
  const takes = join(project, "takes");
  return existsSync(takes) ? readdirSync(takes).filter((name) => name.endsWith(".wav")).sort() : [];
};

export const savingJourneys = (library) => {
  const project = join(library, PROJECT);
  const writeScript = () =>
    writeFileSync(join(project, "script.json"), JSON.stringify({ lines: [{ id: "L1", text: "Hello" }, { id: "L2", text: "Again" }] }) + "\n");
  return [
    ["a take its project refuses goes to the spool, is counted in the status bar, and Retry saves it", async (_driver, app) => {
      writeScript();
      // The studio as it usually starts: an earlier journey may have left it in another
      // language on a data folder of its own, whose spool and journals the restart below
      // would not see.
      const driver = await app.restart();
      await waitIn(driver, `!!${frame} && document.querySelector('[data-project="${PROJECT}"]')`, 20000);
      await driver.run(`document.querySelector('[data-project="${PROJECT}"]').click();`);
      await waitIn(driver, `document.querySelector("[data-test=back]")`, 20000);
      const before = takeFiles(project);
      const result = await recordRefused(driver, project);
      assert(result.meta.rate === 48000 && result.meta.peak === -12.04 && typeof result.meta.lufs === "number",
        `measured ${JSON.stringify(result.meta)}`);
      const status = await waitIn(driver, `${statusText}?.includes("NOT saved") && ${statusText}`);
      assert(status.includes("It's in the recovery list."), `status ${status}`);
      const count = await waitIn(driver, countText);
      assert(count === "Unsaved takes: 1", `count ${count}`);
      const spooled = await driver.run(`return (${ipc})("list_spool", {});`);
      assert(spooled.body.length === 1 && spooled.body[0].capture === result.capture, `list_spool ${JSON.stringify(spooled.body)}`);

      const open = await driver.run(`return !!document.querySelector("[data-test=recovery-list]");`);
      if (!open) await driver.click("[data-test=recovery-count]");
      const listed = await waitIn(driver, listText);
      assert(listed.includes("kept for recovery"), `list ${listed}`);
      await driver.click("[data-test=recovery-retry]");
      await waitIn(driver, `!document.querySelector("[data-test=recovery-count]")`);
      const added = takeFiles(project).filter((name) => !before.includes(name));
      assert(added.length === 1 && added[0].startsWith("L1-t"), `new takes ${added}`);
      const entry = JSON.parse(readFileSync(join(project, "session.json"), "utf8")).takes[added[0]];
      assert(entry.capture === result.capture && entry.peak === -12.04 && entry.rate === 48000 && entry.lufs === result.meta.lufs,
        `stored ${JSON.stringify(entry)}`);
      await waitIn(driver, `${statusText} === "Take L1 saved."`);
      const after = await driver.run(`return (${ipc})("list_spool", {});`);
      assert(after.body.length === 0, `list_spool after ${JSON.stringify(after.body)}`);
      await driver.click("[data-test=back]");
      await waitIn(driver, `document.querySelector("[data-project]")`);
    }],

    ["a journal left by a kill -9 is listed under Interrupted recordings after the restart, and Recover stores it", async (driver, app) => {
      writeScript();
      await waitIn(driver, `!!${frame}`);
      // One take waits in the spool as well, so the list shows both of its parts; it is
      // stored in the background, so the kill waits for it.
      const spooled = await recordRefused(driver, project);
      for (let i = 0; i < 100; i++) {
        const listed = await driver.run(`return (${ipc})("list_spool", {});`);
        if (listed.body.some?.((entry) => entry.capture === spooled.capture)) break;
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
      const capture = await driver.run(`const f = ${frame};
        const capture = crypto.randomUUID();
        const sink = f.journalSink({ capture, project: ${JSON.stringify(PROJECT)}, line: "L2", rate: 48000 });
        const block = new Float32Array(48000);
        for (let i = 0; i < block.length; i++) block[i] = 0.1 * Math.sin(2 * Math.PI * 220 * i / 48000);
        await sink.send(0, 0, block);
        await sink.send(1, 48000, block);
        return capture;`);
      process.kill(applicationPid(driver), "SIGKILL");
      driver = await app.restart();
      // The spool and the journals are read one after the other: the list shows both parts
      // once both answers came.
      const bothParts = `${listText}?.includes("Interrupted recordings") && ${listText}.includes("Didn't reach the project")`;
      const listed = await waitIn(driver, `${bothParts} && ${listText}`, 20000).catch(() => driver.run(`return ${listText};`));
      assert(listed.includes("Didn't reach the project") && listed.includes("Interrupted recordings") && listed.includes("L2") && listed.includes("2.0 s"), `list ${listed}`);
      const count = await waitIn(driver, countText);
      assert(count === "Unsaved takes: 2", `count ${count}`);
      await docShot(driver, "recovery-list-en");
      await driver.run(`localStorage.setItem("dubdesk.lang", "uk"); dispatchEvent(new StorageEvent("storage", { key: "dubdesk.lang" }));`);
      await waitIn(driver, `document.documentElement.lang === "uk" && ${listText}?.includes("Перервані записи")`);
      await docShot(driver, "recovery-list-uk");
      await driver.run(`localStorage.setItem("dubdesk.lang", "en"); dispatchEvent(new StorageEvent("storage", { key: "dubdesk.lang" }));`);
      await waitIn(driver, `document.documentElement.lang === "en" && ${listText}?.includes("Interrupted recordings")`);

      const before = takeFiles(project);
      await driver.click("[data-test=recovery-recover]");
      const recovered = await waitIn(driver, `${statusText} === "Take L2 recovered." && ${statusText}`);
      assert(recovered, "no recovered status");
      const added = takeFiles(project).filter((name) => !before.includes(name));
      assert(added.length === 1 && added[0].startsWith("L2-t"), `new takes ${added}`);
      const wav = readFileSync(join(project, "takes", added[0]));
      assert(wav.length === 44 + 3 * 96000, `the recovered take holds ${wav.length} bytes`);
      const journals = await driver.run(`return (${ipc})("journal_list", {});`);
      assert(!journals.body.some((entry) => entry.capture === capture), `journal_list ${JSON.stringify(journals.body)}`);

      // Letting go of the spooled take deletes it from the spool.
      await driver.click("[data-test=recovery-let-go]");
      await driver.click("[data-test=confirm-ok]");
      await waitIn(driver, `!document.querySelector("[data-test=recovery-count]")`);
      const spool = await driver.run(`return (${ipc})("list_spool", {});`);
      assert(spool.body.length === 0, `list_spool ${JSON.stringify(spool.body)}`);
      assert(existsSync(join(project, "takes")), "the takes folder is gone");
    }],
  ];
};
