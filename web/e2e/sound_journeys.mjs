// What the window plays, heard on the private sound server: the application's own audio
// engine (built from its sources) drives the page's sound, and the null sink's monitor is
// recorded to measure when and how loud it came out.
import { CLICK_FPS, CLICK_PROJECT } from "./media_library.mjs";
import { engineBundle } from "./engine_bundle.mjs";
import { assert } from "./page.mjs";
import { RATE, difference, onsets, recordMonitor, toneRms } from "./sound_recorder.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const decibels = (x) => 20 * Math.log10(x);

let bundle = null;
// Installs the engine in the current page once and starts its context from a real click,
// as the web view lets sound start only from a user's gesture; waits until the context
// runs and reports an output timestamp.
async function startEngine(driver) {
  bundle ??= await engineBundle();
  await driver.run(`if (!window.__audioEngine) { ${bundle} }
    const button = document.createElement("button");
    button.dataset.test = "start-sound";
    button.style = "position: fixed; left: 0; top: 0; width: 40px; height: 40px; z-index: 99999";
    button.onclick = () => { void window.__audioEngine.audio.ensureContext(); button.remove(); };
    document.body.append(button);`);
  const found = await driver.command("POST", "/element", { using: "css selector", value: "[data-test=start-sound]" });
  await driver.command("POST", `/element/${Object.values(found.value ?? found)[0]}/click`, {});
  return driver.run(`
    const { audio } = window.__audioEngine;
    const context = await audio.ensureContext();
    const until = performance.now() + 10000;
    while (!(context.state === "running" && context.getOutputTimestamp().performanceTime > 0)) {
      if (performance.now() > until) throw new Error("the audio context did not run: " + context.state);
      await new Promise((r) => setTimeout(r, 50));
    }
    return { rate: context.sampleRate, baseLatency: context.baseLatency, outputLatency: context.outputLatency };`);
}

// Records while `play` runs, then lets the output drain for `drainMs`.
// Answers the recording's length against the wall clock's (ms), which tells lost samples.
async function recorded(play, drainMs = 800) {
  const recorder = recordMonitor();
  const started = performance.now();
  let result;
  try {
    result = await play();
  } finally {
    await sleep(drainMs);
  }
  const sound = await recorder.stop();
  return { result, ...sound, lengths: [(sound.left.length * 1000) / RATE, performance.now() - started] };
}

const clickUrl = `${CLICK_PROJECT}/picture.mp4`;

// When and how loud the window's sound comes out. Run on demand
// (node e2e/run.mjs <dubdesk> <shots> timing), as they do not hold in this web view:
// - Between sounds the web view's stream to the sound server runs dry (an underflow at each
//   beep's start and end), and while a sound plays the page renders some 60 ms further ahead
//   of the performance clock than in silence. Its sink follows the pipeline's clock by skew
//   corrections of 20-40 ms, which come in bursts at the sounds, also 15 s after the
//   context started: runs with 10-35 of them put the beeps 150-550 ms off the first one,
//   runs with one or two within some 20 ms. Nothing the page can read follows these shifts.
// - The frames' own offsets (expected display time, in whole milliseconds, less media time)
//   spread over 20-60 ms, so the clock's median of 16 moves by several milliseconds.
export const soundTimingJourneys = [
  ["a beep scheduled for a performance time is heard at it, against a reference beep", async (driver) => {
    const context = await startEngine(driver);
    // The recording's sample clock and the page's performance clock are tied by the first
    // beep: its onset in the recording is taken as its scheduled time. Every later beep,
    // scheduled ahead by different leads and after fresh output timestamps, must then be
    // heard within 5 ms of where that tie puts its own scheduled time.
    const { result: planned, left, lengths } = await recorded(() => driver.run(`
      const { audio } = window.__audioEngine;
      const wait = (ms) => new Promise((r) => setTimeout(r, ms));
      const planned = [];
      const beepAt = (perf) => {
        if (!audio.beep(perf)) throw new Error("no beep for " + perf);
        planned.push(perf);
      };
      await wait(300);
      const first = performance.now() + 400;
      beepAt(first);
      beepAt(first + 700);
      beepAt(first + 1500);
      await wait(2200);
      beepAt(performance.now() + 150);
      await wait(700);
      beepAt(performance.now() + 900);
      await wait(1300);
      return planned;`));
    const heard = onsets(left, 0.02).map((frame) => (frame * 1000) / RATE);
    const tie = heard[0] - planned[0];
    const errors = heard.map((ms, k) => ms - planned[k] - tie);
    console.log(`# beeps: recorded ${lengths.map((l) => l.toFixed(0))} ms (sound, wall clock), context ${JSON.stringify(context)}, planned ${planned.map((p) => p.toFixed(1))}, ` +
      `heard ${heard.map((h) => h.toFixed(1))} ms into the recording, errors ${errors.map((e) => e.toFixed(2))} ms`);
    assert(heard.length === planned.length, `${heard.length} beeps heard, ${planned.length} planned`);
    assert(errors.every((e) => Math.abs(e) <= 5), `beeps off their performance times by ${errors} ms`);
  }],

  ["a film plays with a steady picture-clock offset; a mono clip sounds at -3.01 dB a channel and a clip click meets the film's click", async (driver) => {
    await startEngine(driver);
    const N = 3 * CLICK_FPS;  // the frame of the film's click at 3 s
    const { result, left, right } = await recorded(() => driver.run(`
      const { audio, pictureEngine } = window.__audioEngine;
      const engine = pictureEngine();
      engine.element.src = window.__dubdesk.mediaBase + ${JSON.stringify(clickUrl)};
      document.body.append(engine.element);
      const context = audio.context();
      const rate = context.sampleRate;
      const sine = (seconds, frequency) => {
        const buffer = new AudioBuffer({ numberOfChannels: 1, length: Math.round(rate * seconds), sampleRate: rate });
        const data = buffer.getChannelData(0);
        for (let i = 0; i < data.length; i++) data[i] = Math.sin(2 * Math.PI * frequency * i / rate);
        return buffer;
      };
      const tone = sine(0.8, 1000);
      const click = sine(0.005, 3000);
      const clips = [{ at: 1.1, dur: 0.8, gainDb: 0, load: async () => tone },
                     { at: ${N} / ${CLICK_FPS}, dur: 0.005, gainDb: 0, load: async () => click }];
      const offsets = [];
      const sampler = setInterval(() => offsets.push(engine.clock.offset()), 50);
      // Each presented frame's own offset, which the clock's median rides over.
      const frames = [];
      const onFrame = (_, frame) => {
        frames.push(frame.expectedDisplayTime - frame.mediaTime * 1000);
        engine.element.requestVideoFrameCallback(onFrame);
      };
      engine.element.requestVideoFrameCallback(onFrame);
      let ended = false;
      try {
        await engine.player.play({ from: 0, until: 4.5, clips, onEnd: () => (ended = true) });
        const until = performance.now() + 15000;
        while (!ended && performance.now() < until) await new Promise((r) => setTimeout(r, 50));
      } finally {
        clearInterval(sampler);
        engine.player.stop();
      }
      return { frames, ended, offsets: offsets.filter((o) => o !== null), captured: typeof engine.element.captureStream === "function" };`));
    assert(result.ended, "the film did not reach its end mark");
    // Past the first half second, once the clock has its samples.
    const steady = result.offsets.slice(10);
    const spread = Math.max(...steady) - Math.min(...steady);
    const steadyFrames = result.frames.slice(CLICK_FPS / 2);
    const frameSpread = Math.max(...steadyFrames) - Math.min(...steadyFrames);
    // Clips reach both channels alike; the film clicks in its left channel only.
    const clipOnsets = onsets(right, 0.05);
    const filmClicks = onsets(difference(left, right), 0.1);
    const [toneStart, clipClick] = clipOnsets;
    const from = toneStart + 0.15 * RATE;
    const to = toneStart + 0.65 * RATE;
    // Blocks of 20 ms hold whole cycles of the 1 kHz tone.
    const levels = [left, right].map((channel) => decibels(toneRms(channel, from, to, RATE / 50) * Math.SQRT2));
    const nearest = filmClicks.reduce((best, f) => (Math.abs(f - clipClick) < Math.abs(best - clipClick) ? f : best), -Infinity);
    const apart = ((clipClick - nearest) * 1000) / RATE;
    console.log(`# film: captureStream ${result.captured}, ${steady.length} offset samples spread ${spread.toFixed(3)} ms ` +
      `(${Math.min(...steady).toFixed(1)}…${Math.max(...steady).toFixed(1)}) over ${steadyFrames.length} frames whose own offsets spread ${frameSpread.toFixed(3)} ms, clip onsets ${clipOnsets.map((f) => (f / 48).toFixed(1))}, ` +
      `film clicks ${filmClicks.map((f) => (f / 48).toFixed(1))} ms, tone ${levels.map((l) => l.toFixed(3))} dB, ` +
      `clip click − film click ${apart.toFixed(2)} ms`);
    assert(steady.length >= 40, `only ${steady.length} offset samples`);
    assert(spread <= 1, `the picture-clock offset moved by ${spread} ms`);
    assert(clipOnsets.length === 2, `clip onsets ${clipOnsets}`);
    assert(levels.every((l) => Math.abs(l + 3.01) <= 0.01), `the mono clip measured ${levels} dB`);
    assert(filmClicks.length >= 4, `film clicks ${filmClicks}`);
    assert(Math.abs(apart) <= 1000 / CLICK_FPS, `the clip click is ${apart} ms from the film's click`);
  }],
];

export const soundJourneys = [
  ["muting the element: what a media-element source node plays, and the film sound the studio plays muted", async (driver) => {
    await startEngine(driver);
    // A bare media-element source straight to the output, its element muted for the
    // first 2.5 s (clicks at 0, 1, 2 s) and heard after (clicks at 3, 4 s).
    const bare = await recorded(() => driver.run(`
      const context = window.__audioEngine.audio.context();
      const element = document.createElement("video");
      element.crossOrigin = "anonymous";
      element.muted = true;
      element.src = window.__dubdesk.mediaBase + ${JSON.stringify(clickUrl)};
      const source = context.createMediaElementSource(element);
      source.connect(context.destination);
      const until = performance.now() + 12000;
      const reach = async (t) => {
        while (element.currentTime < t) {
          if (performance.now() > until) throw new Error("the element stopped at " + element.currentTime + ", paused " + element.paused);
          await new Promise((r) => setTimeout(r, 20));
        }
      };
      try {
        await element.play();
        await reach(2.5);
        element.muted = false;
        await reach(4.5);
      } finally {
        element.pause();
        source.disconnect();
      }
      return element.currentTime;`));
    const bareOnsets = onsets(difference(bare.left, bare.right), 0.1).map((f) => Math.round((f * 1000) / RATE));
    const bareClicks = bareOnsets.length;
    // The studio's own film sound, played muted.
    const studio = await recorded(() => driver.run(`
      const engine = window.__audioEngine.pictureEngine();
      engine.element.src = window.__dubdesk.mediaBase + ${JSON.stringify(clickUrl)};
      let ended = false;
      try {
        await engine.player.play({ from: 0, until: 3.5, mute: true, onEnd: () => (ended = true) });
        const until = performance.now() + 15000;
        while (!ended && performance.now() < until) await new Promise((r) => setTimeout(r, 50));
      } finally {
        engine.player.stop();
      }
      return ended;`));
    const studioPeak = studio.left.reduce((most, x) => Math.max(most, Math.abs(x)), 0);
    console.log(`# muting: a bare media-element source played ${bareClicks} of 5 clicks (3 while muted, 2 after) at ${bareOnsets} ms; ` +
      `the studio's muted film peaked at ${studioPeak}`);
    // The recording hears the element at all (on a busy machine it may lose some clicks), so
    // the muted film's silence below is the studio's doing.
    assert(bareClicks >= 1, `the bare source played ${bareClicks} clicks`);
    assert(studio.result, "the muted film did not reach its end mark");
    assert(studioPeak === 0, `the muted film was heard at ${studioPeak}`);
  }],
];
