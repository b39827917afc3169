// The Delivery view in the real window: a project without picture whose picked takes are
// partly unprocessed and partly processed from older takes lists its steps, and its button
// processes the lines and saves a WAV; clips by role go through a plan under review into
// role folders (a template giving identical names and one that cannot be read say so);
// premaster stems go into a chosen folder; a long export (under a slowed tool) shows its stage
// and Cancel, and the cancel leaves the earlier file as it was. A project with picture measures and plays its
// master, exports an MP4 with picture and sound, and offers to find its original once the
// film was moved away.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, renameSync, statSync, symlinkSync, writeFileSync, copyFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { answerFileDialog, answerFolderDialog, assert, ipc, shoot, waitIn } from "./page.mjs";
import { recordMonitor } from "./sound_recorder.mjs";
import { makeFilmProject } from "./spotting_journeys.mjs";
import { upload } from "./take_journeys.mjs";

const FILM_PROJECT = "e2e-delivery-film";
const status = `(document.querySelector("[data-test=status-text]")?.textContent ?? "")`;
const textOf = (selector) => `(document.querySelector(${JSON.stringify(selector)})?.textContent.trim() ?? "")`;
const rowState = (line) => textOf(`[data-row=${line}] [data-test=row-state]`);
const readJson = (file) => JSON.parse(readFileSync(file, "utf8"));
const streams = (file) =>
  execFileSync("ffprobe", ["-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", file], { encoding: "utf8" }).trim().split("\n").sort();
const filesUnder = (folder) => readdirSync(folder, { recursive: true }).map(String).filter((name) => statSync(join(folder, name)).isFile());

async function call(driver, name, args) {
  const answer = await driver.run(`return (${ipc})(${JSON.stringify(name)}, ${JSON.stringify(args)});`);
  assert(answer.status === 200, `${name}: ${JSON.stringify(answer)}`);
  return answer.body;
}

// A take of a line uploaded as the recorder uploads it; answers its file name.
async function take(driver, project, line, n) {
  const headers = { "x-project": project, "x-line": line, "x-capture": `0f3c2a9e-7777-4222-8333-${String(n).padStart(12, "0")}`, "x-meta": JSON.stringify({ rate: 48000, clock: "none" }) };
  const saved = await driver.run(`return (${upload})("save_take", ${JSON.stringify(headers)}, 1);`);
  assert(saved.status === 200, `save_take: ${JSON.stringify(saved)}`);
  return saved.body.file;
}

function pick(folder, stars) {
  const file = join(folder, "session.json");
  const session = readJson(file);
  session.lines = { ...session.lines };
  for (const [line, star] of Object.entries(stars)) session.lines[line] = { ...session.lines[line], star };
  writeFileSync(file, JSON.stringify(session, null, 2) + "\n");
}

const script = (lines) => JSON.stringify({ roles: [{ id: "R1", name: "Anna", actor: "Iryna" }], lines, revisions: [] }, null, 2) + "\n";

async function openDelivery(driver, project) {
  await waitIn(driver, `document.querySelector('[data-project="${project}"]')`, 20000);
  await driver.run(`document.querySelector('[data-project="${project}"]').click();`);
  await waitIn(driver, `document.querySelector("[data-tab=out]")`, 20000);
  await driver.click("[data-tab=out]");
  await waitIn(driver, `document.querySelector("[data-test=delivery-view]")`, 20000);
}

async function statusStarting(driver, start, ms = 120000) {
  return waitIn(driver, `${status}.startsWith(${JSON.stringify(start)}) && ${status}`, ms);
}

async function plan(driver, folder) {
  await driver.click("[data-test=clips-plan]");
  await answerFolderDialog("Where to put the clips by role", folder);
}

async function setTemplate(driver, value) {
  await driver.run(`const field = document.querySelector("[data-test=clips-template]");
    field.value = ${JSON.stringify(value)}; field.dispatchEvent(new Event("input"));`);
}

export const deliveryJourneys = (library) => {
  let home = "";
  let project = "";
  let folder = "";
  return [
    ["a project without picture lists its steps, prepares and builds a WAV that holds only sound", async (_driver, app) => {
      home = app.home;
      let driver = await app.restart();
      await waitIn(driver, `document.querySelector("[data-test=library-path]")`, 20000);
      project = await call(driver, "create_project", { title: "E2E delivery", seconds: 12, fromScript: false, dialog: "Script (script.json)" });
      folder = join(library, project);
      writeFileSync(join(folder, "script.json"), script([
        { id: "L1", text: "Good morning.", window: [25, 75], roleId: "R1" },
        { id: "L2", text: "How are you?", window: [100, 150], roleId: "R1" },
        { id: "L3", text: "Fine.", window: [175, 225], roleId: "R1" },
      ]));
      // L1 processed from its first take, then a second one picked; L2 picked, never processed.
      pick(folder, { L1: await take(driver, project, "L1", 1) });
      await call(driver, "process_project", { id: project, fx: null });
      pick(folder, { L1: await take(driver, project, "L1", 2), L2: await take(driver, project, "L2", 3) });

      driver = await app.restart();
      await openDelivery(driver, project);
      // The steps fill in as the lines' processing states arrive: wait for the whole list.
      const list = "process 2 lines and build the master";
      const wanted = `Before the export: ${list}.`;
      await waitIn(driver, `${textOf("[data-test=export-steps]")} === ${JSON.stringify(wanted)}`, 20000).catch(async () => {
        throw new Error(`steps: ${await driver.run(`return ${textOf("[data-test=export-steps]")};`)}`);
      });
      // The stored preference is MP4; without picture the export is WAV.
      const button = await driver.run(`const b = document.querySelector("[data-test=export-button]"); return [b.textContent.trim(), b.dataset.format];`);
      assert(JSON.stringify(button) === '["Prepare and build WAV","wav"]', `button ${button}`);
      const states = await driver.run(`return ["L1", "L2", "L3"].map((l) => ${"document.querySelector(`[data-row=${l}] [data-test=row-state]`).textContent.trim()"});`);
      assert(JSON.stringify(states) === '["another take picked","not processed","none picked"]', `states ${states}`);
      await shoot(driver, "delivery");

      await driver.click("[data-test=export-button]");
      const out = join(home, "mix-no-picture.wav");
      await answerFileDialog("Save the mix", out);
      const saved = await statusStarting(driver, "Saved ");
      console.log(`# ${saved}`);
      const cues = readJson(join(folder, "processed", "cues.json")).cues.map((cue) => [cue.line, cue.take]);
      assert(JSON.stringify(cues) === JSON.stringify([["L1", "L1-t2.wav"], ["L2", "L2-t1.wav"]]), `cues ${JSON.stringify(cues)}`);
      assert(JSON.stringify(streams(out)) === '["audio"]', `streams of the WAV: ${streams(out)}`);
      await waitIn(driver, `${rowState("L1")} !== "another take picked" && ${rowState("L2")} !== "not processed"`, 20000);
    }],

    ["clips by role go through a plan under review into role folders; identical names and a bad template say so", async (driver) => {
      const dest = join(home, "deliveries");
      mkdirSync(dest, { recursive: true });
      await plan(driver, dest);
      const head = await waitIn(driver, `${textOf("[data-test=plan-head]")}`, 60000);
      assert(head === "Delivery 1 into" && (await driver.run(`return ${textOf("[data-test=plan-dest]")};`)) === dest, `plan head ${head}`);
      await shoot(driver, "delivery-plan");
      await driver.click("[data-test=plan-write]");
      const written = await statusStarting(driver, "Delivery 1: ");
      console.log(`# ${written}`);
      const files = filesUnder(dest);
      const wavs = files.filter((name) => name.endsWith(".wav"));
      assert(wavs.length >= 2 && wavs.every((name) => name.split("/").length >= 2), `delivered ${files}`);
      for (const wav of wavs) assert(readFileSync(join(dest, wav)).includes(Buffer.from("bext")), `${wav} has no bext chunk`);
      for (const report of ["cue-sheet.csv", "voice.srt", "voice.vtt"]) assert(files.some((name) => name.endsWith(report)), `no ${report} in ${files}`);

      // Both lines of the one role under one name: Write stays disabled and the names are listed.
      await setTemplate(driver, "{role}");
      await plan(driver, dest);
      const duplicates = await waitIn(driver, textOf("[data-test=plan-duplicates]"), 60000);
      assert(/^The template gives identical names: \S+\.wav\. Add \{line\} or \{take\}\.$/.test(duplicates), `duplicates: ${duplicates}`);
      assert(await driver.run(`return document.querySelector("[data-test=plan-write]").disabled && document.querySelectorAll("[data-duplicate=true]").length === 2;`), "Write is enabled over duplicates");
      await driver.click("[data-test=plan-cancel]");
      await waitIn(driver, `!document.querySelector("[data-test=delivery-plan]") && document.querySelector("[data-test=delivery-lines]")`);

      await setTemplate(driver, "{role");
      await plan(driver, dest);
      console.log(`# ${await statusStarting(driver, "The export couldn't be planned: ", 30000)}`);
      await setTemplate(driver, "");
    }],

    ["premaster stems go into the chosen folder with their manifest", async (driver) => {
      const dest = join(home, "premaster");
      mkdirSync(dest, { recursive: true });
      await driver.click("[data-test=premaster-build]");
      await answerFolderDialog("Where to put the premaster stems", dest);
      const built = await statusStarting(driver, "Premaster stems: ");
      console.log(`# ${built}`);
      const stems = join(dest, `${project}-stems`);
      const files = filesUnder(stems);
      assert(files.includes("manifest.json") && files.filter((name) => name.endsWith(".wav")).length >= 2, `premaster ${files}`);
    }],

    ["a long export shows what it does and offers Cancel, which leaves the earlier file as it was", async (_driver, app) => {
      // The tool, first on PATH, stalls the encode of the WAV (its master is stored by now).
      const slow = join(home, "slow-tool");
      mkdirSync(slow, { recursive: true });
      const real = execFileSync("sh", ["-c", "command -v ffmpeg"], { encoding: "utf8" }).trim();
      symlinkSync(join(dirname(real), "ffprobe"), join(slow, "ffprobe"));
      writeFileSync(join(slow, "ffmpeg"), `#!/bin/sh\ncase "$*" in *-progress*pcm_s24le*) sleep 120 </dev/null >/dev/null 2>&1;; esac\nexec '${real}' "$@"\n`, { mode: 0o755 });
      const driver = await app.restart({ PATH: `${slow}:${process.env.PATH}` });
      await openDelivery(driver, project);
      const out = join(home, "mix-no-picture.wav");
      const before = readFileSync(out);
      await driver.click("[data-test=export-button]");
      await answerFileDialog("Save the mix", out);
      await waitIn(driver, `${textOf("[data-test=delivery-stage]")} === "writing the file" && document.querySelector("[data-test=delivery-cancel]")`, 120000);
      await shoot(driver, "delivery-export-progress");
      await driver.click("[data-test=delivery-cancel]");
      console.log(`# ${await statusStarting(driver, "Export cancelled", 30000)}`);
      await waitIn(driver, `!document.querySelector("[data-test=delivery-progress]")`, 10000);
      assert(Buffer.compare(readFileSync(out), before) === 0, "the earlier file changed");
      const left = readdirSync(home).filter((name) => name.includes(".tmp-"));
      assert(left.length === 0, `temporaries left: ${left}`);
      await app.restart();
    }],

    ["a project with picture measures and plays its master and exports an MP4; a moved original is offered to be found", async (_driver, app) => {
      const film = makeFilmProject(library, FILM_PROJECT, "E2E delivery film", 10);
      writeFileSync(join(film, "script.json"), script([{ id: "L1", text: "Good morning.", window: [25, 75], roleId: "R1" }]));
      // The original the MP4 is made from, outside the project.
      const originals = join(home, "originals");
      mkdirSync(originals, { recursive: true });
      const original = join(originals, "film.mp4");
      copyFileSync(join(film, "picture.mp4"), original);
      writeFileSync(join(film, "original.json"), JSON.stringify({ path: original }, null, 2) + "\n");
      let driver = await app.restart();
      await waitIn(driver, `document.querySelector('[data-project="${FILM_PROJECT}"]')`, 20000);
      pick(film, { L1: await take(driver, FILM_PROJECT, "L1", 9) });
      await call(driver, "process_project", { id: FILM_PROJECT, fx: null });
      driver = await app.restart();
      await openDelivery(driver, FILM_PROJECT);
      await waitIn(driver, `${textOf("[data-test=master-tag]")} === "not built"`, 20000);

      await driver.click("[data-test=master-measure]");
      await waitIn(driver, `${textOf("[data-test=master-tag]")} === "current" && ${textOf("[data-test=master-measure]")} === "Measure" && document.querySelector("[data-test=master-figures]")`, 120000);
      const figures = await driver.run(`return [...document.querySelectorAll("[data-test=master-figures] tr")].map((r) => [...r.cells].map((c) => c.textContent.trim()).filter(Boolean).join(" "));`);
      console.log(`# master: ${figures.join(" | ")}`);
      assert(figures.some((row) => row.startsWith("Loudness ") && row.includes("LUFS")) && figures.some((row) => row.startsWith("Limiter")), `figures ${figures}`);
      const button = await driver.run(`return ${textOf("[data-test=export-button]")};`);
      assert(button === "Build MP4", `button ${button}`);

      const recorder = recordMonitor();
      let heard;
      try {
        await driver.click("[data-test=master-listen]");
        await waitIn(driver, `document.querySelector("[data-test=master-listen]").dataset.playing === "true" && ${textOf("[data-test=master-listen]")} === "Stop"`, 60000);
        await new Promise((r) => setTimeout(r, 1500));
        await driver.click("[data-test=master-listen]");
        await waitIn(driver, `${textOf("[data-test=master-listen]")} === "Listen"`);
      } finally {
        heard = await recorder.stop();
      }
      const loudest = heard.left.reduce((max, x) => Math.max(max, Math.abs(x)), 0);
      console.log(`# the master on the null sink: peak ${(20 * Math.log10(loudest + 1e-12)).toFixed(1)} dBFS`);
      assert(loudest > 0.01, "the master was not heard");

      await driver.click("[data-test=export-button]");
      const out = join(home, "dubbed.mp4");
      await answerFileDialog("Save the dubbed video", out);
      console.log(`# ${await statusStarting(driver, "Saved ")}`);
      assert(JSON.stringify(streams(out)) === '["audio","video"]', `streams of the MP4: ${streams(out)}`);

      // The original moved away: the export writes nothing and offers to find it.
      const moved = join(originals, "film-moved.mp4");
      renameSync(original, moved);
      await driver.click("[data-test=export-button]");
      await answerFileDialog("Save the dubbed video", join(home, "dubbed-again.mp4"));
      const missing = await statusStarting(driver, "The original video wasn't found (", 60000);
      console.log(`# ${missing}`);
      const action = `[...document.querySelectorAll("[data-test=status-bar] button")].some((b) => b.textContent.trim() === "Find original")`;
      assert(await waitIn(driver, action), "no Find original action");
      assert(!existsSync(join(home, "dubbed-again.mp4")), "an MP4 was written without its original");
    }],
  ];
};
