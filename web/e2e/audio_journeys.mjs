// The audio worklets and the analysis worker in the real window, under the page's own
// security policy. The worklets render offline: a running context needs a sound server.
import { assert } from "./page.mjs";

export const audioJourneys = [
  ["the meter and tap worklets and the analysis worker run from the application's assets", async (driver) => {
    const result = await driver.run(`
      const context = new OfflineAudioContext(1, 48000 * 2, 48000);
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
      await context.startRendering();
      // The worklets' last messages arrive after the rendering.
      await new Promise((r) => setTimeout(r, 300));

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
      return { readings: readings.length, m: last.m, i: last.i, peak: last.peak, chunks: chunks.slice(0, 4),
               steps: chunks.slice(1).map((c, k) => c[0] - chunks[k][0]),
               reply: { id: reply.id, lufs: reply.a?.lufs, peaks: reply.a?.peaks?.length, error: reply.error } };`);
    console.log(`# worklets: ${JSON.stringify({ ...result, steps: [...new Set(result.steps)] })}`);
    assert(result.readings === 20, `${result.readings} meter readings in 2 s`);
    assert(Math.abs(result.m + 23) <= 0.1 && Math.abs(result.i + 23) <= 0.1, `meter read m ${result.m}, i ${result.i}`);
    assert(result.chunks.length >= 3 && result.chunks.every(([, channels, frames]) => channels === 1 && frames === 1024),
      `tap chunks ${JSON.stringify(result.chunks)}`);
    assert(result.steps.every((step) => step === 1024), `tap chunks are not contiguous: ${result.steps}`);
    assert(result.reply.id === 7 && Math.abs(result.reply.lufs + 23) <= 0.1 && result.reply.peaks === 200,
      `analysis reply ${JSON.stringify(result.reply)}`);
  }],
];
