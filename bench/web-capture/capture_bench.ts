// The page's handling of a 30-minute mono capture at 48 kHz as the native engine delivers
// it: 40 ms block messages parsed, placed on the page's clock, levelled and collected, with
// the journal streamer sending about once a second to a journal that answers one block
// later. Prints the cost per block, the longest journal queue (chunks not yet sent), the
// heap the capture holds at its end, and last the cost as a fraction of the 1 ms goal.
import { CaptureEngine } from "../../web/src/audio/capture_engine";
import { NativeInputEngine } from "../../web/src/audio/native_input";
import type { Clock } from "../../web/src/audio/clock";

const rate = 48000;
const frames = rate / 25;
const minutes = Number(process.argv[2] ?? 30);
const blocks = (minutes * 60 * rate) / frames;

// One message reused with a new position and time: the layout the native engine sends.
function message(f0: number, host: number, samples: Float32Array): ArrayBuffer {
  const bytes = new ArrayBuffer(36 + 4 * frames);
  const view = new DataView(bytes);
  view.setUint32(0, 1, true);
  view.setUint32(4, 1, true);
  view.setUint32(8, rate, true);
  view.setUint16(12, 1, true);
  view.setUint16(14, 0, true);
  view.setUint32(16, frames, true);
  view.setFloat64(20, f0, true);
  view.setFloat64(28, host, true);
  new Float32Array(bytes, 36, frames).set(samples);
  return bytes;
}

let now = 0;
const clock: Clock = {
  now: () => now,
  setTimeout: (run) => (queueMicrotask(run), 0),
  clearTimeout: () => {},
  setInterval: () => 0,
  clearInterval: () => {},
};
let channel: ((message: ArrayBuffer) => void) | null = null;
const native = new NativeInputEngine({
  clock,
  audioClock: async () => now + 5000,
  audioOpen: async (_, onMessage) => {
    channel = onMessage;
    return { epoch: 1, id: "bench", label: "Bench", channels: 1, rate, server: "PulseAudio" };
  },
  audioClose: async () => null,
  audioInputs: async () => [],
  askMicrophone: async () => {},
  feedMeter: () => {},
  reportError: (error) => {
    throw error;
  },
});
const engine = new CaptureEngine(native, { now: () => now, hasContext: () => true, userLatencyMs: () => 0, nextFrame: async () => {} });
await engine.openInput(null);

// The journal answers a send when the next block arrives.
let answer: (() => void) | null = null;
let sent = 0;
let queued = 0;
let longestQueue = 0;
const owner = {};
engine.startCapture(owner, {
  send: (_, __, samples) => {
    sent += samples.length;
    return new Promise<void>((resolve) => (answer = resolve));
  },
  failed: (error) => {
    throw error;
  },
}, false);

const noise = Float32Array.from({ length: frames * 25 }, (_, k) => Math.sin(k * 0.01) * 0.1);
const messages = Array.from({ length: 25 }, (_, k) => message(0, 0, noise.subarray(k * frames, (k + 1) * frames)));
const heapBefore = process.memoryUsage();
let spent = 0;
for (let b = 0; b < blocks; b++) {
  now = (b * frames * 1000) / rate;
  const bytes = messages[b % 25].slice(0);
  const view = new DataView(bytes);
  view.setFloat64(20, b * frames, true);
  view.setFloat64(28, now + 5000, true);
  const pending = answer;
  answer = null;
  pending?.();
  await Promise.resolve();
  const started = performance.now();
  channel!(bytes);
  spent += performance.now() - started;
  queued = engine.capturedFrames(owner) - sent;
  longestQueue = Math.max(longestQueue, queued / frames);
}
const heapAfter = process.memoryUsage();
const result = engine.stopCapture(owner)!;
(answer as (() => void) | null)?.();
const journaled = await result.journaled;
const perBlockMs = spent / blocks;
const mb = (bytes: number) => (bytes / 2 ** 20).toFixed(1);
console.log(`blocks ${blocks} (${minutes} min), captured ${result.pcm.length} frames, all journaled ${journaled}`);
console.log(`longest journal queue ${longestQueue.toFixed(0)} blocks (${(longestQueue * frames / rate).toFixed(2)} s)`);
console.log(`memory held: heap ${mb(heapAfter.heapUsed - heapBefore.heapUsed)} MiB, buffers ${mb(heapAfter.arrayBuffers - heapBefore.arrayBuffers)} MiB (the samples: ${mb(result.pcm.length * 4)} MiB)`);
console.log(`cost per block ${(perBlockMs * 1000).toFixed(1)} us of the 1 ms goal`);
console.log(perBlockMs.toFixed(4));
