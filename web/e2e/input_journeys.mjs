// The studio's own capture engine in the real window on the private sound server: the
// microphone button opens the remembered input, the pipe source's known samples reach a
// capture, devices go and come back, the room tone is saved, and a capture streamed to the
// journal survives a kill of the application.
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { appData } from "./app_data.mjs";
import { PROJECT } from "./media_library.mjs";
import { assert, ipc, waitIn } from "./page.mjs";
import { feedPipe, known, loadPipe, pactl, RATE, unloadPipe } from "./pipe_source.mjs";

const frame = "window.__dubdeskFrame";
const micText = `document.querySelector("[data-test=mic]").textContent.trim()`;
const bannerText = `document.querySelector("[data-test=banner-text]")?.textContent`;
const PIPE = { id: "pulse:rig_pipe", label: "Rig Pipe Microphone" };

// Opens the pipe source as the chosen input and waits until the button names it.
async function choosePipe(driver) {
  await driver.run(`await ${frame}.input.chooseInput(${JSON.stringify(PIPE)}); return null;`);
  await waitIn(driver, `${micText} === "Rig Pipe Microphone"`);
}

// In the page: the signed 24-bit samples of a WAV file's data, from its bytes.
const samples24 = (bytes) => {
  const out = [];
  for (let at = 44; at + 2 < bytes.length; at += 3) out.push((bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16)) << 8 >> 8);
  return out;
};

// The first sample that differs from the known one (scaled), or -1.
function firstMismatch(values, expected) {
  for (let i = 0; i < values.length; i++) if (values[i] !== expected(i)) return i;
  return -1;
}

// The application itself, in the process group of the WebDriver that started it.
export function applicationPid(driver) {
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const [, name, rest] = stat.trim().match(/^\d+ \((.*)\) (.*)$/);
      if (rest.split(" ")[2] === String(driver.child.pid) && name === "dubdesk") return Number(entry);
    } catch {
      // gone meanwhile
    }
  }
  throw new Error("the application's process was not found");
}

export const inputJourneys = [
  ["the microphone button opens the remembered input with a cleaned label; the pipe source's samples reach a capture and the levels move", async (_driver, app) => {
    // The studio as it starts here, in English, whatever earlier journeys left.
    const driver = await app.restart();
    await waitIn(driver, `document.querySelector(".title-bar .name") && !!${frame}`);
    pactl("load-module", "module-sine-source", "source_name=rig_usb", "rate=48000", "frequency=220",
      "source_properties='device.description=\"Rig USB Microphone (0d8c:0014)\"'");
    try {
      await driver.run(`${frame}.prefs.input = { id: "pulse:rig_usb", label: "Rig USB Microphone (0d8c:0014)", channel: 0, manual: false };
        document.querySelector("[data-test=mic]").click(); return null;`);
      await waitIn(driver, `${micText} === "Rig USB Microphone"`);
      const panel = await driver.run(`const p = ${frame}.input.panel; return { name: p.name, backend: p.backend, rate: p.rate, devices: p.devices.map((d) => d.id) };`);
      assert(panel.name === "Rig USB Microphone" && panel.backend === "PulseAudio, shared mode (Dubdesk)" && panel.rate === RATE, `panel ${JSON.stringify(panel)}`);
      assert(["default", "pulse:rig_pipe", "pulse:rig_usb"].every((id) => panel.devices.includes(id)), `devices ${panel.devices}`);
    } finally {
      await choosePipe(driver);
      pactl("unload-module", pactl("list", "short", "modules").split("\n").find((row) => row.includes("rig_usb")).split("\t")[0]);
    }
    const sent = RATE;
    await driver.run(`const f = ${frame};
      await f.audio.ensureContext();
      window.__owner = {};
      window.__levels = { capture: 0, meter: -Infinity };
      window.__watch = setInterval(() => {
        window.__levels.capture = Math.max(window.__levels.capture, f.capture.levels[0] ?? 0);
        window.__levels.meter = Math.max(window.__levels.meter, f.audio.meters.input.peakDb);
      }, 20);
      f.capture.startCapture(window.__owner, null, false); return null;`);
    await feedPipe(sent);
    await waitIn(driver, `${frame}.capture.capturedFrames(window.__owner) >= ${sent}`, 20000);
    // A loaded machine delays the feeder, and the server places late packets after a hole
    // of zeros: the known samples, never zero, must all be there in order around the holes.
    const seen = await driver.run(`clearInterval(window.__watch);
      const result = ${frame}.capture.stopCapture(window.__owner);
      const heard = result.pcm.filter((x) => x !== 0);
      let mismatch = -1;
      for (let i = 0; i < ${sent} && mismatch < 0; i++) if (heard[i] !== Math.fround(((i % 4093) + 1) / 8192)) mismatch = i;
      return { mismatch, heard: heard.length, gaps: result.gaps, syncWarn: result.syncWarn,
               late: performance.now() - result.at, levels: window.__levels };`);
    console.log(`# capture: ${seen.gaps} gaps`);
    assert(seen.mismatch === -1 && seen.heard === sent, `captured ${JSON.stringify(seen)}`);
    // Placed on the page's clock: the first sample came in the last few seconds.
    assert(seen.late > 0 && seen.late < 10000, `the capture's first sample is ${seen.late} ms old`);
    assert(seen.levels.capture >= 0.49 && seen.levels.meter > -7, `levels ${JSON.stringify(seen.levels)}`);
  }],

  ["unplugging the microphone says it was disconnected, plugging it in again that it is back", async (driver) => {
    unloadPipe();
    try {
      const gone = await waitIn(driver, `${micText} === "Microphone not connected" && ${bannerText}`);
      assert(gone === "The microphone Rig Pipe Microphone was disconnected. Connect it again and the studio picks it up by itself.", `banner ${gone}`);
    } finally {
      loadPipe();
    }
    // The web view tells of no device change: the 2 s poll while the input panel is open finds it.
    const back = await waitIn(driver, `${micText} === "Rig Pipe Microphone" && ${bannerText}`, 15000);
    assert(back === "The microphone Rig Pipe Microphone is back.", `banner ${back}`);
  }],

  ["a remembered microphone that is not connected is not replaced by the default one", async (driver) => {
    const shown = await driver.run(`const f = ${frame};
      f.capture.closeInput();
      f.prefs.input = { id: "pulse:rig_gone", label: "Rig Gone Microphone", channel: 0, manual: false };
      await f.input.openRemembered();
      return { info: f.capture.info, banner: f.appState.banner?.msg };`);
    const mic = await waitIn(driver, `${micText} === "Microphone not connected" && ${micText}`);
    assert(shown.info === null && mic, `opened ${JSON.stringify(shown)}`);
    assert(shown.banner === "The microphone Rig Gone Microphone is not connected. Connect it or choose another one in Ready to record.", `banner ${shown.banner}`);
    await choosePipe(driver);
  }],

  ["a room tone recorded in the window is saved as room-tone.wav with its verdict", async (driver, app) => {
    // Known samples at −48 dB, about −59 dB RMS: a "good" room.
    const quiet = (i) => known(i) / 256;
    await driver.run(`window.__tone = ${frame}.roomTone(${JSON.stringify(PROJECT)}).then(() => "done", (e) => String(e)); return null;`);
    await waitIn(driver, `${frame}.appState.mode === "check"`);
    const shown = await driver.run(`return ${frame}.input.panel.roomTone;`);
    assert(shown === "silence… 10 s", `while recording: ${shown}`);
    await feedPipe(10.5 * RATE, quiet);
    const ended = await waitIn(driver, `window.__tone && ${frame}.appState.mode === "idle" && ${frame}.input.panel.noise`, 10000);
    assert(ended.verdict === "good" && ended.chip === "ok", `verdict ${JSON.stringify(ended)}`);
    const wav = readFileSync(join(app.home, "Halvorne Dubdesk", PROJECT, "room-tone.wav"));
    const values = samples24(wav);
    assert(wav.readUInt32LE(24) === RATE && wav.readUInt16LE(34) === 24 && values.length >= 10 * RATE, `room-tone.wav: ${wav.length} bytes`);
    // Around the holes of late packets (zeros), the samples sent.
    const heard = values.filter((v) => v !== 0);
    const mismatch = firstMismatch(heard, (i) => Math.round(Math.fround(quiet(i)) * 8388608));
    assert(mismatch === -1 && heard.length > 9 * RATE, `room-tone.wav differs at sample ${mismatch} of ${heard.length}: ${heard[mismatch]}`);
  }],

  ["while capturing the journal grows about once a second; after a kill -9, journal_recover makes a take of what was streamed", async (_driver, app) => {
    const project = join(app.home, "Halvorne Dubdesk", PROJECT);
    writeFileSync(join(project, "script.json"), JSON.stringify({ lines: [{ id: "L1", text: "Hello" }] }) + "\n");
    let driver = await app.restart();
    await waitIn(driver, `document.querySelector(".title-bar .name") && !!${frame}`);
    await choosePipe(driver);
    const capture = await driver.run(`const f = ${frame};
      await f.audio.ensureContext();
      const capture = crypto.randomUUID();
      const head = { capture, project: ${JSON.stringify(PROJECT)}, line: "L1", rate: ${RATE} };
      let opened = null;
      const sink = {
        async send(seq, at, samples) {
          opened ??= (${ipc})("journal_open", { meta: head }).then((r) => { if (r.status !== 200) { opened = null; throw new Error(JSON.stringify(r.body)); } });
          await opened;
          const r = await fetch("ipc://localhost/journal_append", { method: "POST", body: samples,
            headers: { "Content-Type": "application/octet-stream", "x-capture": capture, "x-seq": String(seq), "x-at": String(at) } });
          if (r.status !== 200) throw new Error(await r.text());
        },
        failed(error) { window.__journalFailed = String(error); },
      };
      f.capture.startCapture({}, sink, false);
      return capture;`);
    const folder = join(appData(join(app.home, "data")), "recovery", "journal", capture);
    const blocks = () => {
      try {
        return readdirSync(folder).filter((name) => name.endsWith(".blk")).sort();
      } catch {
        return [];
      }
    };
    const grew = [];
    let killed = false;
    const started = Date.now();
    let killFailure = null;
    const watching = (async () => {
      while (!killed) {
        const count = blocks().length;
        if (count > (grew.at(-1)?.count ?? 0)) grew.push({ count, ms: Date.now() - started });
        if (count >= 4 && !killed) {
          killed = true;
          try {
            process.kill(applicationPid(driver), "SIGKILL");
          } catch (error) {
            killFailure = error;
          }
        }
        await new Promise((r) => setTimeout(r, 20));
      }
    })();
    await feedPipe(12 * RATE, known, () => killed);
    killed = true;
    await watching;
    if (killFailure) throw killFailure;
    const failed = grew.at(-1)?.count >= 4 ? null : await driver.run(`return window.__journalFailed ?? null;`).catch(String);
    assert(grew.at(-1)?.count >= 4, `journal blocks over time: ${JSON.stringify(grew)}, the sink's failure: ${failed}`);
    console.log(`# journal blocks on disk over time: ${JSON.stringify(grew)}`);
    // Sent about once a second: a late send on a busy machine comes close before the next
    // one, so the mean spacing is held to the second and no gap may hold the blocks back long.
    const spacing = grew.slice(1).map((entry, k) => entry.ms - grew[k].ms);
    const mean = (grew.at(-1).ms - grew[0].ms) / spacing.length;
    assert(mean > 400 && mean < 2500 && spacing.every((ms) => ms < 5000), `journal blocks over time: ${JSON.stringify(grew)}`);
    // The samples the journal holds (each block file: its frame position as a u64, then the
    // floats); the holes of late packets are zeros in them.
    const streamed = blocks().flatMap((name) => {
      const bytes = readFileSync(join(folder, name));
      return [...new Float32Array(bytes.buffer, bytes.byteOffset + 8, (bytes.length - 8) / 4)].filter((x) => x !== 0);
    });

    driver = await app.restart();
    await waitIn(driver, `document.querySelector(".title-bar .name")`);
    const listed = await driver.run(`return (${ipc})("journal_list", {});`);
    assert(listed.status === 200 && listed.body.some((entry) => entry.capture === capture), `journal_list ${JSON.stringify(listed)}`);
    const recovered = await driver.run(`return (${ipc})("journal_recover", { capture: ${JSON.stringify(capture)} });`);
    assert(recovered.status === 200 && recovered.body.project === PROJECT, `journal_recover ${JSON.stringify(recovered)}`);
    const take = samples24(readFileSync(join(project, "takes", recovered.body.file)));
    assert(Math.abs(recovered.body.seconds - take.length / RATE) < 0.001, `the take holds ${take.length} samples, its reply says ${recovered.body.seconds} s`);
    const heard = take.filter((v) => v !== 0);
    const mismatch = firstMismatch(heard, (i) => ((i % 4093) + 1) * 1024);
    assert(mismatch === -1 && heard.length === streamed.length && heard.length >= 3 * RATE,
      `the take's ${heard.length} samples against the journal's ${streamed.length} differ at ${mismatch}: ${heard[mismatch]}`);
  }],
];
