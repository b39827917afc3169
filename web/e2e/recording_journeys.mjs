// A recording in the real window on the private sound server: Space on a line of a generated
// 60 s film counts the actor in with three beeps on the film's time, records the pipe
// source's bursts into a 24-bit take placed on the picture and stops after the post-roll;
// a pass cancelled with Escape offers "Save anyway", one stopped at once is not saved, and no
// journal is left behind.
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { docShot } from "./frame_journeys.mjs";
import { assert, journalsEmpty, KEY, onDisk, openInRecordView, shoot, waitIn } from "./page.mjs";
import { passRecords } from "./pass_start.mjs";
import { cpuShare } from "./process_cpu.mjs";
import { feedPipe, pactl, RATE } from "./pipe_source.mjs";
import { difference, onsets, recordMonitor, toneRms } from "./sound_recorder.mjs";
import { makeFilmProject } from "./spotting_journeys.mjs";

export const RECORDING_PROJECT = "e2e-recording";
const SECONDS = 60;
const WS = 10;
const WE = 12;
const BEAT = 0.625;
const POSTROLL = 1.2;
// The film's sound, in its left channel only: 5 ms clicks of 2 kHz at two film times, and a
// tone from TONE_AT on that ends where the picture pauses.
const CLICKS = [8, 9.5];
const TONE_AT = 12.5;
const click = (t) => `between(t\\,${t}\\,${t + 0.005})`;
const FILM_SOUND = `0.5*sin(2*PI*2000*t)*(${CLICKS.map(click).join("+")})+0.3*sin(2*PI*500*t)*gte(t\\,${TONE_AT})|0`;

const mode = `document.body.dataset.mode`;
const statusBar = `(document.querySelector("[data-test=status-bar]")?.textContent ?? "")`;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function makeRecordingProject(library) {
  const folder = makeFilmProject(library, RECORDING_PROJECT, "E2E recording", SECONDS, FILM_SOUND);
  writeFileSync(join(folder, "script.json"), JSON.stringify({
    roles: [{ id: "R1", name: "Anna", actor: "Iryna" }],
    lines: [{ id: "L1", text: "Good morning, how are you today?", window: [WS * 25, WE * 25], roleId: "R1" }],
    revisions: [],
  }, null, 2) + "\n");
  return folder;
}

// Something like speech: bursts of a 220 Hz tone, 0.3 s on and 0.15 s off.
const spokenLike = (i) => ((i % 21600) < 14400 ? 0.3 * Math.sin((2 * Math.PI * 220 * i) / RATE) : 0);

// A 24-bit mono WAV's format, its sample count and where its samples start.
function wavShape(bytes) {
  assert(bytes.toString("ascii", 0, 4) === "RIFF" && bytes.toString("ascii", 8, 12) === "WAVE", "not a WAV file");
  let at = 12;
  let format = null;
  while (at + 8 <= bytes.length) {
    const id = bytes.toString("ascii", at, at + 4);
    const size = bytes.readUInt32LE(at + 4);
    if (id === "fmt ") format = { channels: bytes.readUInt16LE(at + 10), rate: bytes.readUInt32LE(at + 12), bits: bytes.readUInt16LE(at + 22) };
    if (id === "data") return { ...format, frames: size / ((format.bits / 8) * format.channels), dataAt: at + 8 };
    at += 8 + size + (size % 2);
  }
  throw new Error("the WAV file has no data");
}

async function setLanguage(driver, lang) {
  await driver.run(`localStorage.setItem("dubdesk.lang", ${JSON.stringify(lang)}); dispatchEvent(new StorageEvent("storage", { key: "dubdesk.lang" }));`);
  await waitIn(driver, `document.documentElement.lang === ${JSON.stringify(lang)}`);
}

const startPass = (driver) => passRecords(driver, () => driver.press(" "));

// Installs in the page: from the next Space, the time to the first picture frame of the
// pass (the picture running in a recording pass), the film sound spans asked for until
// then, and the steps on the way (each command with when it was sent and how long it took,
// the mode's changes and the picture's events, in ms from Space); left in
// window.__spaceToPreroll.
const spaceToPreroll = `
  const video = document.querySelector("video");
  const asked = [];
  const fetched = window.fetch;
  const calls = [];
  window.fetch = (url, init) => {
    if (String(url).endsWith("/bed_audio")) asked.push(JSON.parse(init.body));
    const call = { url: String(url).split("/").pop(), at: performance.now() };
    calls.push(call);
    const answer = fetched(url, init);
    answer.then(() => (call.took = performance.now() - call.at), () => {});
    return answer;
  };
  window.__spaceToPreroll = null;
  addEventListener("keydown", (event) => {
    if (event.key !== " ") return;
    const t0 = performance.now();
    const start = video.currentTime;
    const seen = (what) => calls.push({ url: what, at: performance.now(), took: 0 });
    new MutationObserver(() => seen("mode " + document.body.dataset.mode)).observe(document.body, { attributes: true, attributeFilter: ["data-mode"] });
    for (const type of ["seeking", "seeked", "play", "playing"]) video.addEventListener(type, () => seen(type));
    const look = (now) => {
      if (document.body.dataset.mode === "rec" && !video.paused && video.currentTime !== start) {
        window.fetch = fetched;
        window.__spaceToPreroll = { ms: now - t0, asked: asked.map(({ from, len }) => ({ from, len })), calls: calls.map((c) => [c.url, Math.round(c.at - t0), Math.round(c.took ?? -1)]) };
      } else requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  }, { capture: true, once: true });
  return null;`;

// What the window plays on the film's left channel: the clicks, the beeps and the tone; the
// one of them nearest a film time.
const HEARD = [...CLICKS, ...[3, 2, 1].map((k) => WS - k * BEAT), TONE_AT].sort((a, b) => a - b);
const nearestHeard = (t) => HEARD.reduce((best, h) => (Math.abs(h - t) < Math.abs(best - t) ? h : best));

// The metadata of a take once session.json lists it (within 20 s).
const savedTake = async (folder, name) =>
  (await onDisk(folder, "session.json", (session) => session.takes?.[name], `the take ${name}`, 20000)).takes[name];

// The samples of a 24-bit mono WAV file.
function wavSamples(bytes) {
  const { frames, dataAt } = wavShape(bytes);
  const samples = new Float32Array(frames);
  for (let i = 0; i < frames; i++) samples[i] = bytes.readIntLE(dataAt + 3 * i, 3) / 8388608;
  return samples;
}

// A pass whose microphone hears what the window plays (the left channel of the null sink,
// through a source remapped from its monitor): the take holds the film's sound and the
// beeps where they were heard, and its film start places them on the film. Answers the film
// times at which the take places the onsets it holds.
async function heardTake(driver, folder) {
  const module = pactl("load-module", "module-remap-source", "master=rig_out.monitor", "source_name=rig_ears",
    "channels=1", "channel_map=mono", "master_channel_map=front-left", "remix=no",
    "source_properties='device.description=\"Rig Ears\"'").trim();
  try {
    await driver.run(`await window.__dubdeskFrame.input.chooseInput({ id: "pulse:rig_ears", label: "Rig Ears" }); return null;`);
    await waitIn(driver, `document.querySelector("[data-test=mic]").textContent.trim() === "Rig Ears"`);
    const name = `L1-t${Object.keys(JSON.parse(readFileSync(join(folder, "session.json"), "utf8")).takes).length + 1}.wav`;
    await startPass(driver);
    await waitIn(driver, `${mode} === "idle"`, 25000);
    const take = await savedTake(folder, name);
    const samples = wavSamples(readFileSync(join(folder, "takes", name)));
    return { filmStart: take.filmStart, at: onsets(samples, 0.05).map((i) => take.filmStart + i / RATE) };
  } finally {
    pactl("unload-module", module);
  }
}

// The span of a sound from the first to the last sample above a quarter of its peak, in
// seconds (0 for silence): the take and what the window played of it are measured alike,
// whatever gain the playback gave it.
function soundSpan(samples) {
  const { first, last } = soundEdges(samples);
  return first < 0 ? 0 : (last - first) / RATE;
}

// The first and last frame above a quarter of the peak (-1 for silence).
function soundEdges(samples) {
  let peak = 0;
  for (const x of samples) peak = Math.max(peak, Math.abs(x));
  let first = -1;
  let last = -1;
  for (let i = 0; i < samples.length; i++) {
    if (peak === 0 || Math.abs(samples[i]) <= peak / 4) continue;
    if (first < 0) first = i;
    last = i;
  }
  return { first, last };
}

// Plays the selected take alone with P, recording the null sink until its playback has
// ended; answers the seconds heard, and where they lie in the recording and the output's
// underflows meanwhile, which tell a lost start from a lost end.
async function playedBack(driver) {
  const recorder = recordMonitor();
  const underflows = `window.__dubdeskFrame.nativeOutput?.underflows ?? 0`;
  let sound;
  let before;
  try {
    await recorder.recording();
    before = await driver.run(`return ${underflows};`);
    await driver.press("p");
    await waitIn(driver, `${mode} === "play"`, 20000);
    await waitIn(driver, `${mode} === "idle"`, 40000);
    await sleep(300);
  } finally {
    sound = await recorder.stop();
  }
  const { first, last } = soundEdges(sound.left);
  const where = `from ${(first / RATE).toFixed(3)} to ${(last / RATE).toFixed(3)} s of a ${(sound.left.length / RATE).toFixed(3)} s recording, ` +
    `${(await driver.run(`return ${underflows};`)) - before} output underflows`;
  return { heard: soundSpan(sound.left), where };
}

// In the page: four seconds and one sample of the pipe's bursts saved as a take of L1
// through the studio's own measuring and saving, as a stopped pass saves one. A pass's take
// is a run of the native input's blocks, nearly always of an even number of samples; this
// one is odd, so its 24-bit data chunk has an odd length and a pad byte after it.
const saveOddTake = `const f = window.__dubdeskFrame;
  const RATE = ${RATE};
  const spokenLike = ${spokenLike.toString()};
  const sr = RATE, pcm = new Float32Array(4 * sr + 1);
  for (let i = 0; i < pcm.length; i++) pcm[i] = spokenLike(i);
  const capture = { pcm, f0: 0, sr, at: performance.now(), peak: 0.3, rms: 0.3 * Math.SQRT1_2 * Math.sqrt(2 / 3), gaps: 0, chans: null,
                    journaled: Promise.resolve(true), syncWarn: false };
  const pass = { s: ${JSON.stringify(RECORDING_PROJECT)}, line: "L1", capture: crypto.randomUUID(), ws: ${WS}, we: ${WE}, beat: ${BEAT}, pre: 3,
                 useBeeps: false, usePic: false, leader: false, stalled: false, variant: "full", said: {}, free: false,
                 guide: [], covers: [{ id: "L1", ix: 0, ws: ${WS}, we: ${WE} }] };
  return await f.saveTake(await f.measureTake(pass, capture, null, false));`;

const takeCount = (folder) => Object.keys(JSON.parse(readFileSync(join(folder, "session.json"), "utf8")).takes).length;

// Three takes: two recorded through passes and one of odd length saved as a pass saves it.
// Each is played back at once and must be heard for its whole length; the first odd one is
// picked with Enter, and the line shows it picked. Answers its name.
async function oddTakePicked(driver, folder, timing) {
  let picked = null;
  for (let n = 1; n <= 3; n++) {
    const name = `L1-t${takeCount(folder) + 1}.wav`;
    if (n < 3) {
      await startPass(driver);
      if (!timing) {
        await waitIn(driver, `${statusBar}.includes("the window has passed")`, 25000);
        await driver.press(" ");
      }
      await waitIn(driver, `${mode} === "idle"`, 25000);
    } else {
      assert(await driver.run(saveOddTake) === true, "the odd take was not saved");
    }
    await savedTake(folder, name);
    await waitIn(driver, `window.__dubdeskFrame.appState.selTake === ${JSON.stringify(name)}`);
    const bytes = readFileSync(join(folder, "takes", name));
    const { frames } = wavShape(bytes);
    const sounding = soundSpan(wavSamples(bytes));
    const { heard, where } = await playedBack(driver);
    console.log(`# recording: take ${name}, ${frames} samples (${frames % 2 ? "odd" : "even"} data), ${(frames / RATE).toFixed(3)} s, ` +
      `sounding for ${sounding.toFixed(3)} s, heard for ${heard.toFixed(3)} s (${where})`);
    assert(sounding > 1 && Math.abs(heard - sounding) < 0.15, `take ${name} sounds for ${sounding.toFixed(3)} s and was heard for ${heard.toFixed(3)} s`);
    if (frames % 2 === 1 && !picked) {
      picked = name;
      await driver.press(KEY.enter);
      const status = await waitIn(driver, `${statusBar}.includes("picked") && ${statusBar}`);
      assert(status.includes(`Take ${name.replace(".wav", "")} picked for L1.`), `status ${status}`);
    }
  }
  assert(picked, "no take of odd length");
  await onDisk(folder, "session.json", (session) => session.lines?.L1?.star === picked, `${picked} picked`);
  await waitIn(driver, `document.querySelector("[data-cue=L1] .mark.chosen")`);
  return picked;
}

// With `timing` the journey also holds the beeps to ±2 ms of their film times, measured in
// the null sink's recording against the film's clicks, and the take's place on the film to
// ±2 ms: a last pass records what the window played, and its take must place the film's
// clicks, the beeps and the tone within that of their film times (the beeps' onsets carry
// 0.7 ms of their rise to the threshold, the clicks none). Only the "recording" subset asks
// for them.
// An idle studio: the Record view open on the project of the recording journey, the
// microphone on and hearing a steady tone, the window's audio run once and left to rest,
// nothing playing. Over IDLE_MS the page asks for at most IDLE_FRAMES display frames (its
// drawing loops sleep, and a wake costs one loop half a second of frames; drawn every frame
// they asked for about 1800). What the idle studio costs in time is bench/idle's figure: a
// share of a core depends on the machine's load, which a test cannot hold (a frame
// callback left waiting on the paused picture, which kept the web view rendering, is caught
// by the picture clock's unit test).
// The recording project open in the Record view, as the journeys before leave it, or made
// and opened for a journey run alone. Answers the driver of the studio it is open in.
async function inRecordingProject(driver, app, library) {
  if (await driver.run(`return !!document.querySelector("[data-test=record-view] [data-cue=L1]");`)) return driver;
  makeRecordingProject(library);
  const started = await app.restart();
  await openInRecordView(started, RECORDING_PROJECT, "L1");
  return started;
}

const IDLE_MS = 10000;
const IDLE_FRAMES = 150;

const idleJourney = (library) => ["an idle studio, the microphone on and the Record view open, costs little", async (driver, app) => {
  driver = await inRecordingProject(driver, app, library);
  await driver.run(`await window.__dubdeskFrame.input.chooseInput({ id: "pulse:rig_sine", label: "Rig Sine Microphone" }); return null;`);
  await waitIn(driver, `document.querySelector("[data-test=mic]").textContent.trim() === "Rig Sine Microphone"`);
  // The window's audio runs, as once anything has played, and the tone reaches the view's
  // input meter. With nothing sounding the audio rests after a few seconds, and the meter
  // goes on.
  await driver.run(`await window.__dubdeskFrame.audio.ensureContext(); window.__ran = performance.now(); return null;`);
  await waitIn(driver, `document.querySelector("[data-readout=in] dd")?.textContent !== "–"`, 10000);
  const rested = await waitIn(driver, `window.__dubdeskFrame.audio.ctx.state === "suspended" && performance.now() - window.__ran`, 15000);
  const held = await driver.run(`return window.__dubdeskFrame.audio.meters.input.holdT;`);
  // The pointer off the window's controls, and a moment for what the opening started.
  await driver.pointAt(1, 1);
  await sleep(2000);
  // Every display frame asked for is counted, by the source of the callback that asked, so
  // that a failure names what kept drawing.
  await driver.run(`const ask = window.requestAnimationFrame;
    window.__frames = new Map();
    window.requestAnimationFrame = (run) => {
      const source = String(run).slice(0, 160);
      window.__frames.set(source, (window.__frames.get(source) ?? 0) + 1);
      return ask.call(window, run);
    };
    window.__frameAsk = ask;
    return null;`);
  await sleep(IDLE_MS);
  // The input meter went on meanwhile (its hold is taken again at least every 1.5 s).
  assert(await driver.run(`return window.__dubdeskFrame.audio.meters.input.holdT;`) > held, "the input meter stood still while the audio rested");
  const askers = await driver.run(`window.requestAnimationFrame = window.__frameAsk; return [...window.__frames].sort((a, b) => b[1] - a[1]);`);
  const frames = askers.reduce((sum, [, count]) => sum + count, 0);
  console.log(`# idle: the audio rested ${Math.round(rested)} ms after it ran; ` +
    `${frames} display frames asked for (${askers.slice(0, 3).map(([source, count]) => `${count} × ${source.slice(0, 60)}`).join("; ")}); load ${readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}`);
  assert(frames <= IDLE_FRAMES, `an idle studio asked for ${frames} display frames in ${IDLE_MS} ms: ${askers.slice(0, 3).map(([source, count]) => `${count} × ${source}`).join("; ")}`);

  // Turned off in the input drawer, the microphone closes and the title bar offers it again;
  // turned on, it opens what it had. The pipe microphone is chosen again for what follows.
  const micButton = `document.querySelector("[data-test=mic]").textContent.trim()`;
  await driver.click("[data-test=mic]");
  await waitIn(driver, `document.querySelector("[data-test=mic-switch]")?.textContent === "Turn off the microphone"`);
  await shoot(driver, "input-panel");
  await driver.click("[data-test=mic-switch]");
  await waitIn(driver, `${micButton} === "Turn on the microphone" && window.__dubdeskFrame.capture.info === null`);
  assert(await driver.run(`return document.querySelector("[data-test=mic-switch]").textContent;`) === "Turn on the microphone", "the drawer's switch does not offer the microphone again");
  await driver.click("[data-test=mic-switch]");
  await waitIn(driver, `${micButton} === "Rig Sine Microphone" && window.__dubdeskFrame.capture.info !== null`);
  await driver.click("[data-test=input-close]");
  await driver.run(`await window.__dubdeskFrame.input.chooseInput({ id: "pulse:rig_pipe", label: "Rig Pipe Microphone" }); return null;`);
  await waitIn(driver, `${micButton} === "Rig Pipe Microphone"`);
}];

// The main window's picture on the native film clock: the recording's 60 s film played
// from its start through the output (the film's sound as its bed), each presented frame's
// media time against the film the output plays at the frame's display time. Over the
// play, after its first second, the median error stays under 20 ms and no frame is shown
// 250 ms or more after the one before it (a stall). Printed with the follower's seeks and
// rate changes and the machine's load.
const PICTURE_SECONDS = 60;
const pictureJourney = (library) => ["the main window's picture follows the native film clock over a 60 s play", async (driver, app) => {
  driver = await inRecordingProject(driver, app, library);
  // Longer than a script may run: the play goes on in the page, which leaves its figures.
  await driver.run(`window.__pictureRun = null;
    void (async () => {
    const { pictureEngine, nativeOutput } = window.__dubdeskFrame;
    const engine = pictureEngine();
    const video = engine.element;
    const errors = [];
    let last = null;
    let worstGap = 0;
    let seeks = 0;
    let rates = 0;
    let rate = video.playbackRate;
    // Each stall with how long before it the rate last changed and the picture last sought,
    // and the longest gap between display frames in it (the page's main thread held up):
    // which of them it follows.
    const stalls = [];
    let rateAt = -Infinity;
    let seekAt = -Infinity;
    const paints = [];
    const onSeeking = () => { seeks++; seekAt = performance.now(); };
    video.addEventListener("seeking", onSeeking);
    const onFrame = (now, frame) => {
      const film = frame.expectedDisplayTime === undefined ? null : nativeOutput.filmAt(frame.expectedDisplayTime);
      if (film !== null && film > 1 && !video.paused) {
        errors.push((frame.mediaTime - film) * 1000);
        if (last !== null) {
          worstGap = Math.max(worstGap, now - last);
          if (now - last >= 250) {
            const task = Math.max(0, ...paints.filter(([at, ms]) => at > last && at - ms < now).map(([, ms]) => ms));
            stalls.push([Math.round(now - last), Math.round(last - rateAt), Math.round(last - seekAt), Math.round(task)]);
          }
        }
        last = now;
      }
      handle = video.requestVideoFrameCallback(onFrame);
    };
    // The rate is read every display frame, which go on while the picture stands.
    let watching = true;
    let painted = null;
    let displayed = 0;
    const watchRate = (now) => {
      displayed++;
      if (painted !== null && now - painted > 50) paints.push([now, now - painted]);
      painted = now;
      if (video.playbackRate !== rate) { rates++; rate = video.playbackRate; rateAt = now; }
      if (watching) requestAnimationFrame(watchRate);
    };
    requestAnimationFrame(watchRate);
    let handle = video.requestVideoFrameCallback(onFrame);
    let ended = false;
    const bed = { at: 0, dur: ${PICTURE_SECONDS}, level: 1, load: async () => { throw new Error("the page decodes no bed"); }, sound: async () => ({ bed: true }) };
    try {
      await engine.native.play({ id: ${JSON.stringify(RECORDING_PROJECT)}, from: 0, until: ${PICTURE_SECONDS} - 0.5, clips: [bed], onEnd: () => (ended = true) });
      const until = performance.now() + ${PICTURE_SECONDS} * 1000 + 15000;
      while (!ended && performance.now() < until) await new Promise((r) => setTimeout(r, 200));
    } finally {
      video.cancelVideoFrameCallback(handle);
      video.removeEventListener("seeking", onSeeking);
      watching = false;
      engine.native.stop();
    }
    const sorted = [...errors].sort((a, b) => a - b);
    return { ended, frames: errors.length, median: sorted[Math.floor(sorted.length / 2)], p95: sorted[Math.floor(sorted.length * 0.95)],
             worstGap, seeks, rates, stalls, displayed };
    })().then((result) => (window.__pictureRun = result), (failure) => (window.__pictureRun = { failure: String(failure) }));
    return null;`);
  // What the studio's threads spend over 20 s of the play: whose time the picture waits for.
  await sleep(5000);
  const cost = await cpuShare(driver.child.pid, 20000);
  const result = await waitIn(driver, `window.__pictureRun`, (PICTURE_SECONDS + 30) * 1000);
  assert(!result.failure, result.failure);
  console.log(`# picture: ${result.frames} frames over the ${PICTURE_SECONDS} s play, error median ${result.median?.toFixed(1)} ms (goal under 20 ms), ` +
    `95th percentile ${result.p95?.toFixed(1)} ms, worst gap between frames ${Math.round(result.worstGap)} ms, ${result.seeks} seeks, ${result.rates} rate changes, ` +
    `threads ${cost.threads.map(([name, share]) => `${name} ${(share * 100).toFixed(0)} %`).join(", ")}, ` +
    `${result.displayed} display frames, stalls [ms, ms after a rate change, ms after a seek, longest display-frame gap in it ms] ${JSON.stringify(result.stalls)}; ` +
    `load ${readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}`);
  assert(result.ended, "the play did not reach its end");
  // A busy web view drops frames; half the film's frames still show how it follows.
  assert(result.frames > 12.5 * (PICTURE_SECONDS - 2), `only ${result.frames} frames`);
  assert(Math.abs(result.median) < 20, `the picture's median error was ${result.median} ms`);
  assert(result.worstGap < 250, `the picture stood for ${Math.round(result.worstGap)} ms`);
}];

// What the native output plays, heard on the null sink. The recording's film from 6.5 s
// (clicks in its left channel at 8 and 9.5 s) with two mono clips of the project: a click
// of 3 kHz at frame 200 (8 s), which must meet the film's click within 1 ms, and a 0 dB
// tone of 1 kHz from 8.4 s, which must sound at −3.01 dB in each channel. Then a play of a
// lone beep, placed by the output's clock against the film's click of the first play: it
// must land within 2 ms of its time (its 3 ms rise reaches the threshold 0.1 ms late).
const loud = (x) => 20 * Math.log10(x);
const nativeSoundJourney = (library) => ["the native output: a clip click meets the film's click, a 0 dB mono clip sounds at -3.01 dB a channel, a lone beep lands on its time", async (driver) => {
  const clips = join(library, RECORDING_PROJECT, "e2e-clips");
  mkdirSync(clips, { recursive: true });
  const clip = (name, expression, seconds) => execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi",
    "-i", `aevalsrc=${expression}:s=48000:d=${seconds}`, "-c:a", "pcm_s24le", join(clips, name)]);
  clip("click.wav", "sin(2*PI*3000*t)", 0.005);
  clip("tone.wav", "sin(2*PI*1000*t)", 0.6);
  const recorder = recordMonitor();
  let sound;
  let played;
  try {
    played = await driver.run(`
      const { nativeOutput: output } = window.__dubdeskFrame;
      const id = ${JSON.stringify(RECORDING_PROJECT)};
      const wait = (ms) => new Promise((r) => setTimeout(r, ms));
      // A play's clock runs until the play ends.
      const whenOver = async () => { while (output.running()) await wait(50); };
      await wait(500);
      await output.play({ id, from: 6.5, until: 10, volume: 1, mute: false, beeps: [], clips: [
        { key: "bed", at: 6.5, sound: { bed: true }, gainDb: 0 },
        { key: "click", at: 8, sound: { file: "e2e-clips/click.wav" }, gainDb: 0 },
        { key: "tone", at: 8.4, sound: { file: "e2e-clips/tone.wav" }, gainDb: 0 }] });
      const click = output.hostAt(8);
      await whenOver();
      await output.play({ id, from: 0, until: 2, volume: 0, mute: true, clips: [], beeps: [{ at: 1, frequency: 1000, duration: 0.07, level: 0.5 }] });
      const beep = output.hostAt(1);
      await whenOver();
      return { click, beep };`);
    await sleep(500);
  } finally {
    sound = await recorder.stop();
  }
  const [clickAt, toneAt, beepAt] = onsets(sound.right, 0.02);
  const film = onsets(difference(sound.left, sound.right), 0.1);
  const filmClick = film.reduce((best, f) => (Math.abs(f - clickAt) < Math.abs(best - clickAt) ? f : best), -Infinity);
  const apart = ((clickAt - filmClick) * 1000) / RATE;
  const from = toneAt + 0.1 * RATE;
  const to = toneAt + 0.5 * RATE;
  const levels = [sound.left, sound.right].map((channel) => loud(toneRms(channel, from, to, RATE / 50) * Math.SQRT2));
  const beepOff = ((beepAt - filmClick) * 1000) / RATE - (played.beep - played.click);
  console.log(`# native sound: clip click − film click ${apart.toFixed(2)} ms, tone ${levels.map((l) => l.toFixed(3))} dB, ` +
    `lone beep ${beepOff.toFixed(2)} ms off its time; load ${readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}`);
  assert(film.length === 2, `film clicks at ${film}`);
  assert(Math.abs(apart) <= 1, `the clip click is ${apart} ms from the film's click`);
  assert(levels.every((l) => Math.abs(l + 3.01) <= 0.01), `the mono clip measured ${levels} dB`);
  assert(Math.abs(beepOff) <= 2, `the lone beep landed ${beepOff} ms off its time`);
}];

// The recording project made anew and open in the Record view of a restarted studio on its
// line, the pipe microphone chosen.
async function onPipeInRecordView(library, app) {
  const folder = makeRecordingProject(library);
  const driver = await app.restart();
  await openInRecordView(driver, RECORDING_PROJECT, "L1");
  await driver.click("[data-cue=L1]");
  await driver.run(`await window.__dubdeskFrame.input.chooseInput({ id: "pulse:rig_pipe", label: "Rig Pipe Microphone" }); return null;`);
  await waitIn(driver, `document.querySelector("[data-test=mic]").textContent.trim() === "Rig Pipe Microphone"`);
  return { folder, driver };
}

// A pass whose picture presents no frames (the web view's frame callbacks stop, as on a
// busy machine): the pass runs on the sound's clock to its end, the status says how long
// the picture has stood, and the take is kept, placed by the audio clock.
const stalledPictureJourney = (library) => ["a pass whose picture stands runs to its end on the sound's clock and keeps its take", async (_driver, app) => {
  const { folder, driver } = await onPipeInRecordView(library, app);
  let speaking = true;
  const spoken = feedPipe(120 * RATE, spokenLike, () => !speaking);
  try {
    await driver.run(`document.querySelector("video").requestVideoFrameCallback = () => 0; return null;`);
    await driver.press(" ");
    const live = await waitIn(driver, `${mode} === "rec" && ${statusBar}.startsWith("The picture stopped") && ${statusBar}`, 25000);
    await waitIn(driver, `${mode} === "idle"`, 30000);
    const take = await savedTake(folder, "L1-t1.wav");
    const banner = await waitIn(driver, `document.querySelector("[data-test=banner]")?.textContent`, 10000);
    const shape = wavShape(readFileSync(join(folder, "takes", "L1-t1.wav")));
    console.log(`# stalled picture: live "${live}", banner "${banner.trim()}", take filmStart ${take.filmStart}, clock ${take.clock}, ${shape.frames} frames`);
    assert(/The picture stopped [\d.]+ s ago · the take goes on, placed by the sound/.test(live), `live status ${live}`);
    assert(/The picture stopped for [\d.]+ s during the take/.test(banner), `banner ${banner}`);
    assert(take.clock === "output" && take.filmStart > 0 && take.filmStart < WS - 3 * BEAT, `take ${JSON.stringify(take)}`);
    // The take holds the pass to its end: from before the count-in to the post-roll.
    assert(take.filmStart + shape.frames / RATE >= WE + POSTROLL - 0.05, `the take ends at film ${take.filmStart + shape.frames / RATE} s`);
    if (process.env.DUBDESK_DOCS_SHOTS) {
      for (const lang of ["en", "uk"]) {
        await setLanguage(driver, lang);
        await sleep(300);
        await docShot(driver, `record-stalled-${lang}`);
      }
      await setLanguage(driver, "en");
    }
  } finally {
    speaking = false;
    await spoken;
  }
}];

export const stalledPictureJourneys = (library) => [stalledPictureJourney(library)];
export const idleJourneys = (library) => [idleJourney(library)];
export const pictureJourneys = (library) => [pictureJourney(library)];

export const recordingJourneys = (library, { timing }) => [
  [`a recording: Space on a line counts in${timing ? " on the film's time, the take is placed on the picture" : ", the take is a 24-bit WAV"}; Escape offers Save anyway, a pass too short is not saved`, async (_driver, app) => {
    const { folder, driver } = await onPipeInRecordView(library, app);
    const ready = await waitIn(driver, `${statusBar}.includes("Space") && ${statusBar}`);
    console.log(`# recording: idle status ${ready}`);

    // In the full list the passes record without the picture: on this rig, with the machine
    // busy, the web page was seen to crash or hang during a pass with the picture, which
    // ends the driver's session for every later journey. The "recording" subset records
    // with the picture.
    if (!timing) {
      await driver.press("k");
      await waitIn(driver, `JSON.parse(localStorage.getItem("dubdesk.prefs.v2")).withPicture === false`);
    }
    let timingFault = "";
    let speaking = true;
    const spoken = feedPipe(300 * RATE, spokenLike, () => !speaking);
    try {
      // The first pass: the count-in, the line and the post-roll, heard on the null sink.
      const recorder = recordMonitor();
      let sound;
      try {
        await startPass(driver);
        // Without the picture a pass stops by hand: Space once the line's window has passed.
        if (!timing) {
          await waitIn(driver, `${statusBar}.includes("the window has passed")`, 25000);
          await driver.press(" ");
        }
        await waitIn(driver, `${mode} === "idle"`, 25000);
        await sleep(800);
      } finally {
        sound = await recorder.stop();
      }
      const wav = join(folder, "takes", "L1-t1.wav");
      const take = await savedTake(folder, "L1-t1.wav");
      const shape = wavShape(readFileSync(wav));

      // Film time in the recording, tied by the film's clicks (left channel only); the
      // beeps sound in both channels alike.
      const film = onsets(difference(sound.left, sound.right), 0.1);
      const beeps = onsets(sound.right, 0.05);
      const filmAt = (frame) => {
        const [tie, t] = [[film[0], CLICKS[0]], [film[1], CLICKS[1]]].reduce((best, c) => (Math.abs(c[0] - frame) < Math.abs(best[0] - frame) ? c : best));
        return t + (frame - tie) / RATE;
      };
      const expected = [3, 2, 1].map((k) => WS - k * BEAT);
      const heard = beeps.map(filmAt);
      // The film's tone ends where the picture paused, as the capture stopped.
      const split = difference(sound.left, sound.right);
      let last = film[2] ?? split.length;
      for (let i = last; i < split.length; i++) if (Math.abs(split[i]) > 0.1) last = i;
      const stoppedAt = TONE_AT + (last - film[2]) / RATE;
      console.log(`# recording: film sound onsets ${film.map((f) => (f / RATE).toFixed(3))} s, beeps at film ${heard.map((h) => h.toFixed(4))} s ` +
        `(expected ${expected}), film sound ended at ${stoppedAt.toFixed(3)} s, take ${JSON.stringify(shape)}, ` +
        `filmStart ${take.filmStart}, clock ${take.clock}`);
      assert(shape.channels === 1 && shape.bits === 24 && shape.rate === 48000, `take format ${JSON.stringify(shape)}`);
      assert(take.clock === (timing ? "output" : "none"), `clock ${take.clock}`);
      // It began before the first beep: the capture starts before the picture, which on a
      // busy machine takes a while to start, so the take may begin before the pre-roll.
      // Without the picture a take has no place on the film.
      assert(timing ? take.filmStart > 0 && take.filmStart < WS - 3 * BEAT : take.filmStart === undefined, `filmStart ${take.filmStart}`);
      // The times are checked last, so that the passes after this one run whatever they show.
      if (timing) timingFault = film.length !== 3 ? `the film's sound had ${film.length} onsets, not 3` : [
        stoppedAt >= WE + POSTROLL - 0.02 && stoppedAt < WE + POSTROLL + 1 ? "" : `the pass stopped at film ${stoppedAt} s`,
        Math.abs((film[1] - film[0]) / RATE - (CLICKS[1] - CLICKS[0])) <= 0.005 ? "" : "the recording lost time between the film's clicks",
        ...(heard.length !== 3 ? [`${heard.length} beeps heard at film ${heard.map((h) => h.toFixed(3))} s`] :
          heard.map((h, i) => (Math.abs(h - expected[i]) <= 0.002 ? "" : `beep ${3 - i} at film ${h.toFixed(4)} s, not ${expected[i]} s`))),
      ].filter(Boolean).join("; ");

      // The Record view with its picture, the timeline and the line's take, for the documentation.
      if (process.env.DUBDESK_DOCS_SHOTS) {
        await waitIn(driver, `document.querySelector("video")?.readyState >= 2 && document.querySelector("[data-cue=L1]")?.textContent.includes("1 take")`, 20000);
        for (const lang of ["en", "uk"]) {
          await setLanguage(driver, lang);
          await sleep(300);
          await docShot(driver, `record-${lang}`);
        }
        await setLanguage(driver, "en");
      }

      // The second pass, cancelled: nothing saved, and the offer to save it anyway. On the
      // warm project it shows how long Space waits for the pre-roll's first frame (printed:
      // a busy machine stretches it) and what the film's sound asked of the native side.
      // As after a pause between takes, the window's audio rests first (5 s after the last
      // sound): Space does not wait for it to run again.
      if (timing) await waitIn(driver, `window.__dubdeskFrame.audio.ctx?.state === "suspended"`, 15000);
      if (timing) await driver.run(spaceToPreroll);
      await startPass(driver);
      if (timing) {
        const wait = await waitIn(driver, `window.__spaceToPreroll`, 20000);
        console.log(`# recording: Space to the first pre-roll frame ${Math.round(wait.ms)} ms (goal under 300 ms), film sound asked before it: ${JSON.stringify(wait.asked)}; steps ${JSON.stringify(wait.calls)}`);
        // The native output plays the film's sound, decoded there ahead of the pass: the page
        // asks for none of it.
        assert(wait.asked.length === 0, `film sound asked ${JSON.stringify(wait.asked)}`);
      }
      // The monitor during the count-in, its cue visuals showing, for the documentation.
      if (process.env.DUBDESK_DOCS_SHOTS) {
        for (const lang of ["en", "uk"]) {
          await setLanguage(driver, lang);
          await docShot(driver, `monitor-cue-${lang}`);
        }
        await setLanguage(driver, "en");
      }
      // Cancelled during the count-in, well past the shortest take, so the capture is kept.
      await driver.press("\uE00C");
      const cancelled = await waitIn(driver, `${mode} === "idle" && ${statusBar}.includes("Save anyway") && ${statusBar}`, 20000);
      assert(cancelled.includes("Take cancelled, nothing saved."), `status ${cancelled}`);

      // The third, stopped again at once, from the page so that no round trip delays it.
      await driver.press(" ");
      await driver.run(`const until = Date.now() + 25000;
        while (${mode} !== "rec") {
          if (Date.now() > until) throw new Error("the pass did not start: " + ${mode});
          await new Promise((r) => setTimeout(r));
        }
        document.dispatchEvent(new KeyboardEvent("keydown", { key: " ", code: "Space", bubbles: true }));
        return null;`);
      const short = await waitIn(driver, `${mode} === "idle" && document.querySelector("[data-test=status-text]")?.textContent`, 20000);
      assert(short === "The take is shorter than 0.3 s, not saved.", `status ${short}`);
      const takes = JSON.parse(readFileSync(join(folder, "session.json"), "utf8")).takes;
      assert(JSON.stringify(Object.keys(takes)) === '["L1-t1.wav"]', `takes ${Object.keys(takes)}`);
      await oddTakePicked(driver, folder, timing);
      if (!timing) await driver.press("k");
    } finally {
      speaking = false;
      await spoken;
    }
    // The cancelled pass's journal closes when the next pass starts, the short one's at once.
    await journalsEmpty(driver);
    if (timing) {
      const placed = await heardTake(driver, folder);
      console.log(`# recording: the heard take (filmStart ${placed.filmStart}) places what it heard at film ${placed.at.map((t) => t.toFixed(4))} s, ` +
        `against ${placed.at.map(nearestHeard)} s`);
      const misplaced = placed.at.filter((t) => Math.abs(t - nearestHeard(t)) > 0.002);
      if (placed.at.length < 4 || misplaced.length > 0) {
        timingFault = [timingFault, `the heard take places the film's sound at ${placed.at.map((t) => t.toFixed(4))} s`].filter(Boolean).join("; ");
      }
    }
    if (timingFault) console.log(`# recording: ${timingFault}`);
    assert(!timing || !timingFault, timingFault);
  }],
  ...(timing ? [nativeSoundJourney(library), pictureJourney(library)] : []),
  idleJourney(library),
];
