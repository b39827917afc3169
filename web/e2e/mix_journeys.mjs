// The mix desk in the real window on the private sound server: a project of two roles with
// processed lines and a picture with sound. Sound → Mix shows a strip per role and the
// buses; solo is a chip that never reaches mix.json; ArrowDown on a fader stores −0.5 dB; a
// muted role is silent on the null sink while the mix plays; a version saved, the mix
// changed and the version restored gives mix.json back; Mono is stored and disables Pan;
// "Build and listen" renders the master and plays it; removing the original voices with a
// tiny model switches the bed to the separated tracks; the failures show their messages.
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { docShot } from "./frame_journeys.mjs";
import { assert, ipc, KEY, onDisk, waitIn } from "./page.mjs";
import { RATE, recordMonitor } from "./sound_recorder.mjs";
import { makeFilmProject } from "./spotting_journeys.mjs";
import { upload } from "./take_journeys.mjs";

export const MIX_PROJECT = "e2e-mix";
const SECONDS = 10;
const CAPTURES = ["0f3c2a9e-7777-4222-8333-444455556601", "0f3c2a9e-7777-4222-8333-444455556602"];
const MODEL_SIZE = 304321552;
const models = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "tests", "fixtures", "separation_models.py");
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const readJson = (file) => JSON.parse(readFileSync(file, "utf8"));
const status = `(document.querySelector("[data-test=status-text]")?.textContent ?? "")`;
const strip = (id) => `[data-strip="${id}"]`;

function makeMixProject(library) {
  const folder = makeFilmProject(library, MIX_PROJECT, "E2E mix", SECONDS, null, 25, [640, 360]);
  writeFileSync(join(folder, "script.json"), JSON.stringify({
    roles: [{ id: "R1", name: "Anna", actor: "Iryna" }, { id: "R2", name: "Boris" }],
    lines: [
      { id: "L1", text: "Good morning.", window: [1 * 25, 3 * 25], roleId: "R1" },
      { id: "L2", text: "Good evening.", window: [5 * 25, 7 * 25], roleId: "R2" },
    ],
    revisions: [],
  }, null, 2) + "\n");
  writeFileSync(join(folder, "mix.json"), JSON.stringify({
    v: 1, layout: "stereo", roles: {}, dialogue: { db: 0 }, master: { db: 0 }, clips: {},
    bed: { kind: "original", db: 0, mute: false, duck: { on: false, depth: 12, attack: 200, hold: 150, release: 500, band: "full" } },
  }, null, 2) + "\n");
  return folder;
}

// Stretches of the recording louder than −40 dB in 20 ms blocks, as [start, end] seconds.
function soundingSpans(samples) {
  const block = RATE / 50;
  const spans = [];
  for (let at = 0; at + block <= samples.length; at += block) {
    let sum = 0;
    for (let i = at; i < at + block; i++) sum += samples[i] * samples[i];
    const loud = 10 * Math.log10(sum / block + 1e-20) > -40;
    const last = spans.at(-1);
    if (loud && last && at / RATE - last[1] < 0.1) last[1] = (at + block) / RATE;
    else if (loud) spans.push([at / RATE, (at + block) / RATE]);
  }
  return spans;
}

// How the Mix view draws its picture: the frame's box as shown, against its pane. Fitted, the
// box lies inside the pane, keeps the frame's aspect and fills the pane's width or height.
const pictureFit = `(() => {
  const v = document.querySelector("[data-test=mix-desk] .picture video");
  if (!v || v.readyState < 1 || !v.videoWidth) return null;
  const pane = v.parentElement.getBoundingClientRect();
  const box = v.getBoundingClientRect();
  const fit = getComputedStyle(v).objectFit;
  const scale = fit === "contain" ? Math.min(box.width / v.videoWidth, box.height / v.videoHeight)
    : fit === "cover" ? Math.max(box.width / v.videoWidth, box.height / v.videoHeight) : fit === "none" ? 1 : null;
  const w = scale === null ? box.width : v.videoWidth * scale;
  const h = scale === null ? box.height : v.videoHeight * scale;
  const left = box.left + (box.width - w) / 2;
  const top = box.top + (box.height - h) / 2;
  const within = left >= pane.left - 1 && top >= pane.top - 1 && left + w <= pane.right + 1 && top + h <= pane.bottom + 1;
  const aspect = Math.abs(w / h - v.videoWidth / v.videoHeight) < 0.02;
  const fills = Math.abs(w - pane.width) <= 1 || Math.abs(h - pane.height) <= 1;
  return { within, aspect, fills, shown: [Math.round(w), Math.round(h)], pane: [Math.round(pane.width), Math.round(pane.height)], frame: [v.videoWidth, v.videoHeight] };
})()`;

// The Mix view's picture while something plays: its media time every 500 ms for `ms`, and
// the seeks it made meanwhile.
async function pictureRun(driver, ms) {
  await driver.run(`window.__mixSeeks = 0; document.querySelector("video").addEventListener("seeking", () => window.__mixSeeks++);`);
  const started = Date.now();
  const samples = [];
  while (Date.now() - started < ms) {
    samples.push({ t: (Date.now() - started) / 1000, at: await driver.run(`return document.querySelector("video").currentTime;`) });
    await sleep(500);
  }
  return { samples, seeks: await driver.run(`return window.__mixSeeks;`) };
}

// What is wrong with the picture's run, or null: it moves with the sound, at least half as
// far as the time sampled, never backwards, with at most two seeks.
function runFault(what, { samples, seeks }) {
  const first = samples[0];
  const last = samples.at(-1);
  console.log(`# mix picture (${what}): ${last.at - first.at >= 0 ? "+" : ""}${(last.at - first.at).toFixed(2)} s in ${(last.t - first.t).toFixed(2)} s, ${seeks} seeks: ${JSON.stringify(samples.map((s) => s.at.toFixed(2)))}`);
  if (!(last.at - first.at > (last.t - first.t) / 2)) return `the Mix picture went from ${first.at} s to ${last.at} s in ${last.t - first.t} s while the ${what} played`;
  if (samples.some((s, i) => i > 0 && s.at < samples[i - 1].at - 0.05)) return `the Mix picture went back while the ${what} played: ${JSON.stringify(samples)}`;
  return seeks <= 2 ? null : `the Mix picture sought ${seeks} times while the ${what} played`;
}

export const mixJourneys = (library) => [
  ["the mix desk: strips, solo, faders, mutes heard on the rig, versions, mono, the master, separation and its failures", async (_driver, app) => {
    // The separation model is taken out of the models folder whatever happens.
    let model = null;
    try {
      const folder = makeMixProject(library);
      const mixFile = join(folder, "mix.json");
      let driver = await app.restart();
      await waitIn(driver, `document.querySelector('[data-project="${MIX_PROJECT}"]')`, 20000);
      const stars = {};
      for (const [k, line] of ["L1", "L2"].entries()) {
        const headers = { "x-project": MIX_PROJECT, "x-line": line, "x-capture": CAPTURES[k], "x-meta": JSON.stringify({ rate: 48000, clock: "none" }) };
        const saved = await driver.run(`return (${upload})("save_take", ${JSON.stringify(headers)}, 1.5);`);
        assert(saved.status === 200, `save_take: ${JSON.stringify(saved)}`);
        stars[line] = saved.body.file;
      }
      // The takes are the lines' picks before the project opens.
      const session = readJson(join(folder, "session.json"));
      session.lines ??= {};
      for (const [line, star] of Object.entries(stars)) session.lines[line] = { ...session.lines[line], star };
      writeFileSync(join(folder, "session.json"), JSON.stringify(session, null, 2) + "\n");
      const processed = await driver.run(`return (${ipc})("process_project", { id: ${JSON.stringify(MIX_PROJECT)}, fx: null });`);
      assert(processed.status === 200, `process_project: ${JSON.stringify(processed)}`);

      // The separation model in the studio's models folder before the desk asks for the list.
      const listed = await driver.run(`return (${ipc})("auto_models", {});`);
      model = join(listed.body.dir, "htdemucs.onnx");
      mkdirSync(listed.body.dir, { recursive: true });
      execFileSync("/usr/bin/python3", [models, "waveform", model, "--segment", "44100", "--scales", "0.1", "0.05", "0.05", "0.75", "--size", String(MODEL_SIZE)]);

      await driver.run(`document.querySelector('[data-project="${MIX_PROJECT}"]').click();`);
      await waitIn(driver, `document.querySelector("[data-tab=fx]")`, 20000);
      await driver.click("[data-tab=fx]");
      await driver.click("[data-switch=mix]");
      // A strip per role and the buses, and the two lines in the mix.
      const strips = await waitIn(driver, `document.querySelectorAll("[data-test=mix-strip]").length === 5 && [...document.querySelectorAll("[data-test=mix-strip]")].map((s) => s.dataset.strip).join(" ")`, 20000);
      assert(strips === "role:R1 role:R2 dialogue bed master", `strips ${strips}`);
      await waitIn(driver, `document.querySelector("[data-test=overview-in-mix]")?.textContent === "2 of 2 in the mix"`, 20000);
      // The whole 16:9 frame, scaled to the pane.
      const fit = await waitIn(driver, pictureFit, 20000);
      assert(fit.within && fit.aspect && fit.fills, `the Mix picture is not fitted to its pane: ${JSON.stringify(fit)}`);
      await docShot(driver, "mix-desk-en");

      // Solo: its chip, and nothing of it in mix.json.
      await driver.click(`${strip("role:R1")} [data-test=strip-solo]`);
      const chip = await waitIn(driver, `document.querySelector("[data-test=solo-chip]")?.textContent.trim()`);
      assert(chip.startsWith("Solo: Anna"), `solo chip ${chip}`);
      // ArrowDown on Anna's fader: −0.5 dB a press.
      await driver.run(`document.querySelector('${strip("role:R1")} [data-test=fader]').focus();`);
      await driver.press([KEY.down, KEY.down]);
      await onDisk(folder, "mix.json", (mix) => mix.roles?.R1?.db === -1, "Anna at −1 dB");
      assert(!readFileSync(mixFile, "utf8").includes("solo"), `solo reached mix.json: ${readFileSync(mixFile, "utf8")}`);
      await driver.click("[data-test=solo-chip]");
      await waitIn(driver, `!document.querySelector("[data-test=solo-chip]")`);

      // Boris muted and the bed muted: playing the mix, only Anna's line sounds on the null sink.
      await driver.click(`${strip("role:R2")} [data-test=strip-mute]`);
      await driver.click(`${strip("bed")} [data-test=strip-mute]`);
      await onDisk(folder, "mix.json", (mix) => mix.roles?.R2?.mute === true && mix.bed?.mute === true, "Boris and the bed muted");
      await driver.run(`document.querySelector("video").currentTime = 0;`);
      const recorder = recordMonitor();
      let heard;
      let mixRun;
      try {
        await driver.click("[data-test=mix-play]");
        await waitIn(driver, `document.body.dataset.mode === "film"`, 15000);
        mixRun = await pictureRun(driver, 5000);
        await waitIn(driver, `document.querySelector("video").currentTime > 8`, 20000);
        await driver.click("[data-test=mix-play]");
        await sleep(300);
      } finally {
        heard = await recorder.stop();
      }
      const spans = soundingSpans(heard.left);
      const total = spans.reduce((sum, [a, b]) => sum + b - a, 0);
      console.log(`# mix: sounding ${JSON.stringify(spans.map(([a, b]) => [a.toFixed(2), b.toFixed(2)]))}`);
      assert(spans.length === 1 && total > 1.2 && total < 1.8, `one line of 1.5 s should sound, heard ${total.toFixed(2)} s in ${spans.length} spans`);
      const mixFault = runFault("mix", mixRun);
      assert(!mixFault, mixFault);

      // Anna picked in the inspector, for the documentation.
      await driver.click(`${strip("role:R1")} [data-test=strip-head]`);
      await waitIn(driver, `document.querySelector("[data-test=inspector-title]")?.textContent === "Anna"`);
      await docShot(driver, "mix-role-en");

      // A version saved, the mix changed, the version restored: mix.json as it was.
      await driver.click(`${strip("bed")} [data-test=strip-head]`);
      await driver.click("[data-test=inspector-back]");
      await driver.click("[data-test=overview-snaps]");
      await waitIn(driver, `document.querySelector("[data-test=mix-snapshots]")`);
      const before = readJson(mixFile);
      await driver.click("[data-test=snap-save]");
      await waitIn(driver, `document.querySelector("[data-snap]")`);
      // Mono: stored, and Anna's pan is off with its reason.
      await driver.click("[data-test=layout-mono]");
      await onDisk(folder, "mix.json", (mix) => mix.layout === "mono", "the mono layout");
      await driver.click(`${strip("role:R1")} [data-test=strip-head]`);
      const pan = await waitIn(driver, `document.querySelector("[data-test=role-pan]")?.getAttribute("aria-disabled")`);
      assert(pan === "true", `pan in mono: ${pan}`);
      await driver.pointTo("[data-test=role-pan]");
      await waitIn(driver, `document.querySelector(".tooltip.shown")?.textContent.trim() === "Mono has no pan"`);
      await driver.click("[data-test=inspector-back]");
      await driver.click("[data-test=overview-snaps]");
      await driver.click("[data-test=snap-restore]");
      await onDisk(folder, "mix.json", (mix) => JSON.stringify(mix) === JSON.stringify(before), `the saved version ${JSON.stringify(before)}`);

      // A version that cannot be written: its message.
      const snaps = join(folder, "mix-snapshots.json");
      renameSync(snaps, `${snaps}.kept`);
      mkdirSync(snaps);
      await driver.click("[data-test=snap-save]");
      await waitIn(driver, `${status}.startsWith("The version wasn't saved: ")`);
      rmSync(snaps, { recursive: true });
      renameSync(`${snaps}.kept`, snaps);

      // Build and listen: the master renders and plays.
      await driver.click("[data-test=inspector-back]");
      await driver.click("[data-test=overview-master]");
      await driver.click("[data-test=master-listen]");
      await waitIn(driver, `document.querySelector("[data-test=master-listen]")?.textContent.trim() === "Stop"`, 120000);
      const built = await waitIn(driver, `document.querySelector("[data-test=master-status]")?.textContent`);
      assert(/LUFS, peak/.test(built), `master status ${built}`);
      await driver.click("[data-test=master-listen]");
      await waitIn(driver, `document.querySelector("[data-test=master-listen]")?.textContent.trim() === "Build and listen"`);

      // A processed line gone: neither the mix nor the master builds, and each says why.
      const cues = readJson(join(folder, "processed", "cues.json"));
      const gone = join(folder, "processed", cues.cues[0].file);
      renameSync(gone, `${gone}.kept`);
      await driver.click("[data-test=layout-stereo]");
      await waitIn(driver, `${status}.startsWith("The mix was not built: ")`, 20000);
      await waitIn(driver, `document.querySelector("[data-test=mix-problem]")`);
      await driver.click("[data-test=master-listen]");
      await waitIn(driver, `${status}.startsWith("The master was not built: ")`, 60000);
      renameSync(`${gone}.kept`, gone);

      // The original voices removed with a tiny model: the bed plays the separated tracks.
      await driver.click("[data-test=inspector-back]");
      await driver.click("[data-test=overview-bed]");
      await driver.click("[data-test=sep-run]");
      await onDisk(folder, "mix.json", (mix) => mix.bed?.sep?.on === true && mix.bed.sep.everywhere === false, "the separated tracks in use", 120000);
      await waitIn(driver, `document.querySelector("[data-test=sep-on]")?.classList.contains("on")`, 20000);
      const manifest = await driver.run(`return (${ipc})("mix_manifest", { id: ${JSON.stringify(MIX_PROJECT)}, mix: null });`);
      assert(manifest.body.separation === "ready" && manifest.body.bed?.shape?.sep, `the manifest's bed: ${JSON.stringify(manifest.body.bed)}`);

      // The same desk and role in Ukrainian.
      if (process.env.DUBDESK_DOCS_SHOTS) {
        await driver.run(`localStorage.setItem("dubdesk.lang", "uk"); dispatchEvent(new StorageEvent("storage", { key: "dubdesk.lang" }));`);
        await waitIn(driver, `document.documentElement.lang === "uk"`);
        // The failure told before is said again in Ukrainian; a restored version replaces it.
        await waitIn(driver, `${status}.startsWith("Мастер не зібрано: ")`);
        await driver.click("[data-test=inspector-back]");
        await driver.click("[data-test=overview-snaps]");
        await driver.click("[data-test=snap-restore]");
        await waitIn(driver, `!${status}.startsWith("Мастер не зібрано: ")`);
        await driver.click("[data-test=inspector-back]");
        await sleep(300);
        await docShot(driver, "mix-desk-uk");
        await driver.click(`${strip("role:R1")} [data-test=strip-head]`);
        await sleep(300);
        await docShot(driver, "mix-role-uk");
        await driver.run(`localStorage.setItem("dubdesk.lang", "en"); dispatchEvent(new StorageEvent("storage", { key: "dubdesk.lang" }));`);
        await waitIn(driver, `document.documentElement.lang === "en"`);
      }
      await driver.click("[data-switch=voice]");
    } finally {
      if (model) rmSync(model, { force: true });
    }
  }],
];
