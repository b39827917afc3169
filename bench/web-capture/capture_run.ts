// The page's handling of a long mono capture at 48 kHz as the native engine delivers it:
// 40 ms block messages parsed, placed on the page's clock, levelled and collected, with the
// journal streamer sending about once a second to a journal that answers one block later.
// Bundled by page_bench.mjs and run inside the studio's own page.
import { CaptureEngine } from "../../web/src/audio/capture_engine";
import type { Clock } from "../../web/src/audio/clock";
import { NativeInputEngine } from "../../web/src/audio/native_input";

const rate = 48000;
const frames = rate / 25;

export interface CaptureRun {
  blocks: number;
  frames: number;
  journaled: boolean;
  longestQueueBlocks: number;
  // The whole loop's time per block, the bench's own message making included: the page's
  // clock may be too coarse to time one block.
  perBlockMs: number;
}

// One block message: the layout the native engine sends.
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

// `hold` receives the finished capture, so that the caller can measure the memory it holds.
export async function runCapture(minutes: number, hold: (pcm: Float32Array) => Promise<void>): Promise<CaptureRun> {
  const blocks = (minutes * 60 * rate) / frames;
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
    // The capture keeps its samples, as a take being recorded does.
    audioSamples: async () => true,
    audioInputs: async () => [],
    askMicrophone: async () => {},
    feedMeter: () => {},
    // The Record view shows the input's meter while it captures.
    meterShown: () => true,
    reportError: (error) => {
      throw error;
    },
  });
  const engine = new CaptureEngine(native, { now: () => now, hasContext: () => true, userLatencyMs: () => 0, nextFrame: async () => {} });
  await engine.openInput(null);

  let answer: (() => void) | null = null;
  let sent = 0;
  let longestQueue = 0;
  const owner = {};
  engine.startCapture(
    owner,
    {
      send: (_, __, samples) => {
        sent += samples.length;
        return new Promise<void>((resolve) => (answer = resolve));
      },
      failed: (error) => {
        throw error;
      },
    },
    false,
  );

  const noise = Float32Array.from({ length: frames * 25 }, (_, k) => Math.sin(k * 0.01) * 0.1);
  const messages = Array.from({ length: 25 }, (_, k) => message(0, 0, noise.subarray(k * frames, (k + 1) * frames)));
  const started = performance.now();
  for (let b = 0; b < blocks; b++) {
    now = (b * frames * 1000) / rate;
    const bytes = messages[b % 25].slice(0);
    const view = new DataView(bytes);
    view.setFloat64(20, b * frames, true);
    view.setFloat64(28, now + 5000, true);
    const pending = answer as (() => void) | null;
    answer = null;
    pending?.();
    await Promise.resolve();
    channel!(bytes);
    longestQueue = Math.max(longestQueue, (engine.capturedFrames(owner) - sent) / frames);
  }
  const spent = performance.now() - started;
  const result = engine.stopCapture(owner)!;
  (answer as (() => void) | null)?.();
  const journaled = await result.journaled;
  await hold(result.pcm);
  return { blocks, frames: result.pcm.length, journaled, longestQueueBlocks: longestQueue, perBlockMs: spent / blocks };
}
