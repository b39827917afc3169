// The ready card and the sound settings in the real window on the private sound server,
// with a microphone that hears the output: the studio's input is the monitor of a second
// null sink ("Rig Mic Bus"), remapped as a source, into which a speech-like signal plays
// from 3 to 9 s of the test and, for the speakers' case, the output's monitor is looped
// with a set delay. The test shows its phases, gives the devices' verdict without the
// loop and the speakers' verdict with it, storing the loop's delay as the residual; a
// microphone removed mid-test gives "stream"; the headphone search stores the output
// answered "Yes"; the left and right tones reach the left, then the right channel; a route
// that fails keeps the previous one; a chosen output that goes silences the page until it
// is back; a take recorded through the measured loop lands where
// the film's clicks are; Main's Scene, Beeps and Partners change what the sink hears.
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { assert, KEY, onDisk, openInRecordView, shoot, waitIn } from "./page.mjs";
import { pactl, RATE } from "./pipe_source.mjs";
import { onsets, recordMonitor } from "./sound_recorder.mjs";
import { makeFilmProject } from "./spotting_journeys.mjs";

const frame = "window.__dubdeskFrame";

// A film whose sound clicks in its left channel at two film times, with one line around them.
const PROJECT = "e2e-ready";
const CLICKS = [8, 9.5];
const click = (t) => `between(t\\,${t}\\,${t + 0.005})`;
function makeClickProject(library) {
  const folder = makeFilmProject(library, PROJECT, "E2E ready", 20, `0.5*sin(2*PI*2000*t)*(${CLICKS.map(click).join("+")})|0`);
  writeFileSync(join(folder, "script.json"), JSON.stringify({
    roles: [{ id: "R1", name: "Anna", actor: "Iryna" }],
    lines: [{ id: "L1", text: "Good morning, how are you today?", window: [250, 300], roleId: "R1" }],
    revisions: [],
  }, null, 2) + "\n");
  return folder;
}

// The samples of a 24-bit mono WAV file (its data chunk after a 44-byte header or more).
function wavSamples(bytes) {
  let at = 12;
  while (bytes.toString("ascii", at, at + 4) !== "data") at += 8 + bytes.readUInt32LE(at + 4);
  const frames = bytes.readUInt32LE(at + 4) / 3;
  const samples = new Float32Array(frames);
  for (let i = 0; i < frames; i++) samples[i] = bytes.readIntLE(at + 8 + 3 * i, 3) / 8388608;
  return samples;
}
const ROOM = { id: "pulse:rig_room", label: "Rig Room Microphone" };

// One second of silence, six of syllables (a 180 Hz buzz with its octave under a raised
// cosine, 180 ms in every 250), half a second of silence: about −20 dB RMS in the bursts.
function speechFile(folder) {
  const out = new Float32Array(7.5 * RATE);
  let seed = 12345;
  const noise = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 1073741824 - 1);
  for (let k = RATE; k < 7 * RATE; k++) {
    const t = k / RATE;
    const phase = ((t - 1) % 0.25) / 0.18;
    if (phase >= 1) continue;
    const env = 0.5 - 0.5 * Math.cos(2 * Math.PI * phase);
    out[k] = 0.19 * env * (Math.sin(2 * Math.PI * 180 * t) + 0.5 * Math.sin(2 * Math.PI * 360 * t + 1) + 0.4 * noise());
  }
  const file = join(folder, "speech.raw");
  writeFileSync(file, Buffer.from(out.buffer));
  return file;
}

const moduleOf = (needle) => pactl("list", "short", "modules").split("\n").find((row) => row.includes(needle))?.split("\t")[0];
const unload = (needle) => {
  const id = moduleOf(needle);
  if (id) pactl("unload-module", id);
};
// The output's monitor looped into the bus with a set delay. The loop corrects its delay
// every second (not every ten); it is given time to get there before anything is measured
// through it.
async function loadLoop(delay) {
  const module = pactl("load-module", "module-loopback", "source=rig_out.monitor", "sink=rig_mic", `latency_msec=${delay}`,
    "adjust_time=1", "source_dont_move=true", "sink_dont_move=true").trim();
  await new Promise((resolve) => setTimeout(resolve, 3000));
  return module;
}

const loadRoom = () =>
  pactl("load-module", "module-remap-source", "source_name=rig_room", "master=rig_mic.monitor", "channels=1",
    "source_properties='device.description=\"Rig Room Microphone\"'");

// Runs a test: the speech plays into the bus from the "probe" phase on (its second of
// silence makes it start at 3 s); `during` runs once the voice is under way. Answers the
// phases seen and the verdict's key.
async function runTest(driver, speech, during = async () => {}) {
  await driver.run(`window.__phases = [];
    window.__phaseWatch = setInterval(() => {
      const p = ${frame}.ready.test.phase;
      if (p && window.__phases.at(-1) !== p) window.__phases.push(p);
    }, 20);
    document.querySelector("[data-test=ready-test]").click(); return null;`);
  await waitIn(driver, `${frame}.ready.test.phase === "probe"`, 8000);
  const player = spawn("pacat", ["--device=rig_mic", "--raw", "--format=float32le", `--rate=${RATE}`, "--channels=1", "--latency-msec=20", speech], { stdio: "ignore" });
  try {
    await waitIn(driver, `${frame}.ready.test.phase === "speak"`, 4000);
    await during();
    await waitIn(driver, `${frame}.ready.test.result !== null`, 20000);
  } finally {
    player.kill();
  }
  return driver.run(`clearInterval(window.__phaseWatch); return { phases: window.__phases, key: ${frame}.ready.test.result.key, testKey: ${frame}.ready.test.key, latencies: ${frame}.prefs.latencies };`);
}

// The ask after the playback, answered.
async function answerAsk(driver) {
  await waitIn(driver, `document.querySelector("[data-test=ask-yes]")`, 15000);
  await driver.click("[data-test=ask-yes]");
}

export function readyJourneys(library) {
  let folder = "";
  let speech = "";
  let project = "";
  return [
    ["the sound test shows its phases and, without a loop, gives the devices' own verdict; with a loop it finds speakers and stores the loop's delay", async (driver, app) => {
      folder = mkdtempSync(join(tmpdir(), "dubdesk-ready-"));
      speech = speechFile(folder);
      project = makeClickProject(library);
      pactl("load-module", "module-null-sink", "sink_name=rig_mic", "rate=48000", "channels=1", "sink_properties='device.description=\"Rig Mic Bus\"'");
      loadRoom();
      driver = await app.restart();
      await waitIn(driver, `document.querySelector(".title-bar .name") && !!${frame}`);
      await driver.run(`await ${frame}.input.chooseInput(${JSON.stringify(ROOM)}); document.querySelector("[data-test=mic]").click(); return null;`);
      await waitIn(driver, `document.querySelector("[data-test=ready-test]") && !document.querySelector("[data-test=ready-test]").disabled`, 15000);

      const plain = await runTest(driver, speech);
      assert(JSON.stringify(plain.phases.slice(0, 4)) === '["quiet","probe","speak","end"]', `phases ${plain.phases}`);
      // No device figures and no probe heard: the latency stays unknown.
      assert(plain.key === "latency", `verdict without a loop ${plain.key}`);
      assert(plain.testKey.endsWith("| PulseAudio"), `device key ${plain.testKey}`);
      await answerAsk(driver);

      for (const delay of [40, 120]) {
        let loop = await loadLoop(delay);
        try {
          // The rig's loop bridges two sinks' clocks and, on a loaded machine, was seen to
          // settle up to 9 ms past its set delay, which the test then rightly measures: a
          // residual off the set delay is measured once more on a loop made anew.
          let residual = NaN;
          for (let attempt = 1; attempt <= 2; attempt++) {
            if (attempt === 2) {
              await answerAsk(driver);
              pactl("unload-module", loop);
              loop = await loadLoop(delay);
            }
            const looped = await runTest(driver, speech);
            assert(looped.key === "leak", `verdict with a ${delay} ms loop ${looped.key}`);
            residual = looped.latencies[looped.testKey];
            console.log(`  a ${delay} ms loop, attempt ${attempt}: residual ${residual} ms`);
            if (Math.abs(residual - delay) <= 2) break;
          }
          assert(Math.abs(residual - delay) <= 2, `residual ${residual} ms for a ${delay} ms loop`);
          await waitIn(driver, `document.querySelector("[data-test=ready-action]")?.textContent.trim() === "Find the headphones"`);
          if (delay === 120) await shoot(driver, "ready-check");
          await answerAsk(driver);
        } finally {
          pactl("unload-module", loop);
        }
      }
    }],

    ["a microphone removed during the test gives the stream verdict with Reconnect", async (driver) => {
      const lost = await runTest(driver, speech, async () => {
        await new Promise((resolve) => setTimeout(resolve, 700));
        unload("rig_room");
      });
      assert(lost.key === "stream", `verdict of a lost microphone ${lost.key}`);
      await waitIn(driver, `document.querySelector("[data-test=ready-action]")?.textContent.trim() === "Reconnect"`);
      loadRoom();
      await driver.run(`await ${frame}.input.chooseInput(${JSON.stringify(ROOM)}); return null;`);
    }],

    ["the headphone search stores the output answered Yes, and a failing route keeps the one before", async (driver) => {
      await driver.run(`await ${frame}.ready.chooseOutput("Rig Speakers", false); return null;`);
      await driver.click("[data-test=ready-find]");
      await waitIn(driver, `document.querySelector("[data-test=ready-finder]")`);
      // "Next" until the surround's first pair is offered, then "Yes".
      for (let i = 0; i < 8; i++) {
        const label = await waitIn(driver, `${frame}.ready.out.finder?.label`);
        if (label === "Rig Surround, outputs 1-2") break;
        await driver.click("[data-test=finder-next]");
        await waitIn(driver, `${frame}.ready.out.finder?.label !== ${JSON.stringify(label)}`);
      }
      await driver.click("[data-test=finder-yes]");
      await waitIn(driver, `!${frame}.ready.out.finder && ${frame}.prefs.output === "Rig Surround#0"`);
      assert((await driver.run(`return ${frame}.nativeOutput.route;`)).device === "Rig Surround", "the output is not on the surround");

      // The chosen output goes away: everything is silent, the banner says so, and the output
      // is chosen again when it comes back.
      unload("rig_surround");
      // The microphone's "is back" banner of the journey before may still stand: wait for this one.
      const banner = await waitIn(driver, `(() => { const t = document.querySelector("[data-test=banner-text]")?.textContent; return t?.startsWith("Rig Surround") ? t : null; })()`);
      assert(banner === "Rig Surround disconnected. Connect them again or choose another output; nothing plays until then.", `banner ${banner}`);
      assert((await driver.run(`return ${frame}.audio.silenced;`)) === "Rig Surround disconnected", "the page output is not silenced");
      pactl("load-module", "module-null-sink", "sink_name=rig_surround", "rate=48000", "channels=6", "sink_properties='device.description=\"Rig Surround\"'");
      await waitIn(driver, `(document.querySelector("[data-test=status-bar]")?.textContent ?? "").includes("Rig Surround is back.")`, 8000);
      assert((await driver.run(`return [${frame}.audio.silenced, ${frame}.ready.out.lost, ${frame}.nativeOutput.route.device];`)).join("|") === "||Rig Surround", "the output did not come back");

      // The surround goes away between the listing and the choice: the route fails.
      await driver.run(`await ${frame}.ready.chooseOutput("Rig Speakers", false); return null;`);
      unload("rig_surround");
      try {
        await driver.run(`await ${frame}.ready.chooseOutput("Rig Surround#1", false); return null;`);
        const note = await waitIn(driver, `document.querySelector("[data-test=ready-note]")?.textContent`);
        assert(note.startsWith("Output unavailable: "), `note ${note}`);
        const kept = await driver.run(`return [${frame}.ready.out.current, ${frame}.nativeOutput.route.device, ${frame}.prefs.output];`);
        assert(JSON.stringify(kept) === '["Rig Speakers","Rig Speakers","Rig Speakers"]', `after the failure ${kept}`);
      } finally {
        pactl("load-module", "module-null-sink", "sink_name=rig_surround", "rate=48000", "channels=6", "sink_properties='device.description=\"Rig Surround\"'");
      }
    }],

    ["the sound settings play the left tone on the left, then the right one on the right, and show both tabs", async (driver) => {
      // Back on the setup the loops were measured with.
      await driver.run(`await ${frame}.ready.chooseOutput("", false); return null;`);
      await driver.click("[data-test=input-settings]");
      await waitIn(driver, `document.querySelector("[data-test=settings-main]")`);
      const monitor = recordMonitor();
      let heard;
      try {
        // parec may take a while to start on a busy machine: the tones must not begin first.
        await new Promise((resolve) => setTimeout(resolve, 1000));
        await driver.click("[data-test=settings-tone]");
        await waitIn(driver, `${frame}.ready.out.ear === "R"`, 5000);
        await waitIn(driver, `document.querySelector("[data-test=ears-yes]")`, 5000);
      } finally {
        heard = await monitor.stop();
      }
      const left = onsets(heard.left, 0.05);
      const right = onsets(heard.right, 0.05);
      assert(left.length === 1 && right.length === 1, `onsets left ${left}, right ${right}`);
      const apart = (right[0] - left[0]) / RATE;
      assert(Math.abs(apart - 0.85) < 0.005, `the right tone came ${apart} s after the left`);
      // Each side is silent while the other sounds.
      const peak = (samples, from, to) => samples.subarray(from, to).reduce((m, x) => Math.max(m, Math.abs(x)), 0);
      assert(peak(heard.right, left[0], left[0] + 0.6 * RATE) < 1e-4 && peak(heard.left, right[0], right[0] + 0.6 * RATE) < 1e-4, "a tone leaked to the other side");
      await driver.click("[data-test=ears-yes]");
      await shoot(driver, "sound-settings-main");
      await driver.click("[data-tab=pro]");
      await waitIn(driver, `document.querySelector("[data-test=settings-advanced]")`);
      const measured = await driver.run(`return document.querySelector("[data-test=latency-measured]").textContent;`);
      assert(/^\+1[12]\d\.\d ms over the device figures$/.test(measured.trim()), `measured ${measured}`);
      await shoot(driver, "sound-settings-advanced");
      await driver.click("[data-test=input-close]");
    }],

    ["a take recorded with the picture through the measured loop places the film's clicks on their film times; Main's Scene, Beeps and Partners change what the sink hears", async (driver) => {
      const residual = await driver.run(`return ${frame}.capture.residualMs;`);
      assert(Math.abs(residual - 120) <= 2, `the capture makes up ${residual} ms`);
      const loop = await loadLoop(120);
      // A pass of the line, with what the sink heard: the film's clicks (left only) and the
      // peak of the count-in beeps (both sides).
      const pass = async () => {
        const monitor = recordMonitor();
        let heard;
        try {
          await driver.press(" ");
          await waitIn(driver, `document.body.dataset.mode === "rec"`, 15000);
          await waitIn(driver, `document.body.dataset.mode === "idle"`, 25000);
        } finally {
          heard = await monitor.stop();
        }
        const peak = (samples) => samples.reduce((m, x) => Math.max(m, Math.abs(x)), 0);
        // The partner's line (film 7.3 … 7.8 s, both sides alike) placed by the first click.
        const split = heard.left.map((x, i) => x - heard.right[i]);
        const first = onsets(split, 0.1)[0];
        const partner = heard.right.subarray(first - 0.7 * RATE, first - 0.2 * RATE);
        return { click: peak(split), beep: peak(heard.right), partner: Math.sqrt(partner.reduce((sum, x) => sum + x * x, 0) / partner.length) };
      };
      const setSliders = async (values) => {
        await driver.click("[data-test=mic]");
        if (!(await driver.run(`return !!document.querySelector("[data-test=settings-main]");`))) await driver.click("[data-test=input-settings]");
        await waitIn(driver, `document.querySelector("[data-test=settings-main]")`);
        await driver.run(`for (const [name, value] of ${JSON.stringify(Object.entries(values))}) {
            const slider = document.querySelector("[data-test=settings-" + name + "] input");
            slider.value = value;
            slider.dispatchEvent(new Event("input", { bubbles: true }));
          }
          return null;`);
        await driver.click("[data-test=input-close]");
      };
      const db = (a, b) => 20 * Math.log10(a / b);
      // A partner's line before the line, written before the project opens.
      const script = JSON.parse(readFileSync(join(project, "script.json"), "utf8"));
      script.roles.push({ id: "R2", name: "Bohdan", actor: "Taras" });
      script.lines.unshift({ id: "L2", text: "Morning!", window: [180, 198], roleId: "R2" });
      writeFileSync(join(project, "script.json"), JSON.stringify(script, null, 2) + "\n");
      try {
        await openInRecordView(driver, PROJECT, "L1");
        await driver.click("[data-cue=L1]");
        await waitIn(driver, `(document.querySelector("[data-test=status-bar]")?.textContent ?? "").includes("Space")`);
        const plain = await pass();
        const take = (await onDisk(project, "session.json", (session) => session.takes?.["L1-t1.wav"], "the take", 20000)).takes["L1-t1.wav"];
        const samples = wavSamples(readFileSync(join(project, "takes", "L1-t1.wav")));
        const heard = onsets(samples, 0.05, RATE / 50).map((i) => take.filmStart + i / RATE);
        const off = CLICKS.map((t) => heard.reduce((best, h) => (Math.abs(h - t) < Math.abs(best - t) ? h : best), Infinity) - t);
        console.log(`  the take places the clicks ${off.map((o) => (o * 1000).toFixed(2))} ms off their film times (filmStart ${take.filmStart})`);
        assert(take.clock === "output" && off.every((o) => Math.abs(o) <= 0.005), `clicks off by ${off} s, clock ${take.clock}`);

        // Scene at half and the beeps 12 dB down, set on the sliders of Main.
        await setSliders({ scene: "0.5", beeps: "-25" });
        await waitIn(driver, `${frame}.prefs.fBed === 0.5 && ${frame}.prefs.beepDb === -25`);
        const changed = await pass();
        console.log(`  Scene at half: clicks ${db(changed.click, plain.click).toFixed(2)} dB; Beeps −25 dB: beeps ${db(changed.beep, plain.beep).toFixed(2)} dB`);
        assert(Math.abs(db(changed.click, plain.click) + 6.02) < 0.5, `the clicks changed by ${db(changed.click, plain.click)} dB`);
        assert(Math.abs(db(changed.beep, plain.beep) + 12) < 0.5, `the beeps changed by ${db(changed.beep, plain.beep)} dB`);

        // The partner's line gets a take (speech into the bus), picked, which then plays
        // under the line at the Partners level: 12 dB down from −6 to −18 dB.
        await driver.click("[data-cue=L2]");
        const player = spawn("pacat", ["--device=rig_mic", "--raw", "--format=float32le", `--rate=${RATE}`, "--channels=1", "--latency-msec=20", speech], { stdio: "ignore" });
        try {
          await driver.press(" ");
          await waitIn(driver, `document.body.dataset.mode === "rec"`, 15000);
          await waitIn(driver, `document.body.dataset.mode === "idle"`, 25000);
        } finally {
          player.kill();
        }
        await onDisk(project, "session.json", (session) => session.takes?.["L2-t1.wav"], "the partner's take", 20000);
        // Picked as a user does in the take list: Enter on the new take's row once it shows.
        const row = `document.querySelector('[data-test=take-row][data-take="L2-t1.wav"]')`;
        await waitIn(driver, `${row}?.classList.contains("selected")`, 15000);
        await driver.run(`${row}.focus();`);
        await driver.press(KEY.enter);
        await onDisk(project, "session.json", (session) => session.lines?.L2?.star === "L2-t1.wav", "the partner's take picked", 20000);
        await driver.click("[data-cue=L1]");
        const partnered = await pass();
        await setSliders({ partners: "-18" });
        await waitIn(driver, `${frame}.prefs.guideDb === -18`);
        const quieter = await pass();
        console.log(`  Partners −6 → −18 dB: the partner's line ${db(quieter.partner, partnered.partner).toFixed(2)} dB (${partnered.partner.toFixed(4)} RMS at −6)`);
        assert(partnered.partner > 0.005, `the partner's line was not heard: ${partnered.partner} RMS`);
        assert(Math.abs(db(quieter.partner, partnered.partner) + 12) < 0.5, `the partner's line changed by ${db(quieter.partner, partnered.partner)} dB`);
      } finally {
        // The levels as they were, stored for the journeys after these, and the pipe again.
        await driver.run(`Object.assign(${frame}.prefs, { fBed: 1, beepDb: -13, guideDb: -6 });
          localStorage.setItem("dubdesk.prefs.v2", JSON.stringify(${frame}.prefs));
          await ${frame}.input.chooseInput({ id: "pulse:rig_pipe", label: "Rig Pipe Microphone" }); return null;`).catch(() => {});
        pactl("unload-module", loop);
        unload("rig_room");
        unload("rig_mic");
        rmSync(folder, { recursive: true, force: true });
      }
    }],
  ];
}
