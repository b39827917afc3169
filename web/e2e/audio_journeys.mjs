// The audio worklets, the analysis worker and the film's sound in the real window, under
// the page's own security policy.
import { makeProject } from "./media_library.mjs";
import { assert } from "./page.mjs";

export const SOUND_PROJECT = "e2e-sound";

// A project whose picture carries a 1 kHz tone at peak 0.1 in one channel.
export function makeSoundFilm(library) {
  makeProject(library, SOUND_PROJECT, "E2E sound", [
    "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=8",
    "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=8,volume=0.1",
    "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "25", "-c:a", "aac", "-b:a", "192k"]);
}

export const audioJourneys = [
  ["the meter and tap worklets and the analysis worker run from the application's assets", async (driver) => {
    const result = await driver.run(`
      const context = new AudioContext();
      await context.audioWorklet.addModule("/tap-worklet.js");
      await context.audioWorklet.addModule("/meter-worklet.js");
      const tone = new OscillatorNode(context, { frequency: 1000 });
      const level = new GainNode(context, { gain: 0.1 });
      const options = { channelCount: 1, channelCountMode: "explicit", channelInterpretation: "discrete" };
      const meter = new AudioWorkletNode(context, "meter", options);
      const tap = new AudioWorkletNode(context, "tap", options);
      const silent = new GainNode(context, { gain: 0 });
      const readings = [];
      const chunks = [];
      meter.port.onmessage = (event) => readings.push(event.data);
      tap.port.onmessage = (event) => chunks.push([event.data.f0, event.data.pcm.length, event.data.pcm[0].length]);
      tone.connect(level);
      level.connect(meter);
      level.connect(tap);
      meter.connect(silent);
      tap.connect(silent);
      silent.connect(context.destination);
      tone.start();
      await context.resume();
      await new Promise((r) => setTimeout(r, 1500));
      const state = context.state;
      const rate = context.sampleRate;
      await context.close();

      const worker = new Worker("/analysis-worker.js", { type: "module" });
      const pcm = Float32Array.from({ length: 48000 }, (_, t) => 0.1 * Math.sin(2 * Math.PI * 1000 * t / 48000));
      const reply = await new Promise((resolve, reject) => {
        worker.onmessage = (event) => resolve(event.data);
        worker.onerror = (event) => reject(new Error("worker: " + event.message));
        worker.postMessage({ id: 7, pcm, sr: 48000 }, [pcm.buffer]);
        setTimeout(() => reject(new Error("no reply from the analysis worker")), 10000);
      });
      worker.terminate();
      const last = readings.at(-1) ?? {};
      return { state, rate, readings: readings.length, m: last.m, i: last.i, peak: last.peak, chunks: chunks.slice(0, 4),
               steps: chunks.slice(1).map((c, k) => c[0] - chunks[k][0]),
               reply: { id: reply.id, lufs: reply.a?.lufs, peaks: reply.a?.peaks?.length, error: reply.error } };`);
    console.log(`# worklets: ${JSON.stringify({ ...result, steps: [...new Set(result.steps)] })}`);
    assert(result.state === "running", `context ${result.state}`);
    assert(result.readings >= 10, `${result.readings} meter readings in 1.5 s`);
    assert(Math.abs(result.m + 23) <= 0.1 && Math.abs(result.i + 23) <= 0.1, `meter read m ${result.m}, i ${result.i}`);
    assert(result.chunks.length >= 3 && result.chunks.every(([, channels, frames]) => channels === 1 && frames === 1024),
      `tap chunks ${JSON.stringify(result.chunks)}`);
    assert(result.steps.every((step) => step === 1024), `tap chunks are not contiguous: ${result.steps}`);
    assert(result.reply.id === 7 && Math.abs(result.reply.lufs + 23) <= 0.1 && result.reply.peaks === 200,
      `analysis reply ${JSON.stringify(result.reply)}`);
  }],

  ["the film's sound reaches the audio graph through one media-element source", async (driver) => {
    const result = await driver.run(`
      const url = window.__dubdesk.mediaBase + ${JSON.stringify(`${SOUND_PROJECT}/picture.mp4`)};
      const context = new AudioContext();
      await context.audioWorklet.addModule("/meter-worklet.js");
      const video = document.createElement("video");
      video.crossOrigin = "anonymous";
      video.preload = "auto";
      video.src = url;
      document.body.append(video);
      const source = context.createMediaElementSource(video);
      const meter = new AudioWorkletNode(context, "meter",
        { channelCount: 2, channelCountMode: "explicit", channelInterpretation: "discrete" });
      const silent = new GainNode(context, { gain: 0 });
      let last = null;
      meter.port.onmessage = (event) => (last = event.data);
      source.connect(meter);
      meter.connect(silent);
      silent.connect(context.destination);
      await context.resume();
      const settleFor = (ms) => new Promise((r) => setTimeout(r, ms));
      const peakDb = () => last ? 20 * Math.log10(last.peak) : null;
      try {
        await video.play();
        await settleFor(800);
        const report = { captureStream: typeof video.captureStream === "function", full: peakDb() };
        video.volume = 0.5;
        await settleFor(500);
        report.halfVolume = peakDb();
        video.volume = 1;
        video.muted = true;
        await settleFor(500);
        report.muted = peakDb();
        return report;
      } finally {
        video.pause();
        video.remove();
        await context.close();
      }`);
    console.log(`# film sound: ${JSON.stringify(result)}`);
    assert(result.full !== null && Math.abs(result.full + 20) < 0.5, `the film's tone read ${result.full} dB`);
  }],
];
