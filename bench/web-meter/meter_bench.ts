// The cost of metering one 128-frame render quantum at 48 kHz with both meters (the
// input's one channel, the output's two) and the tap (two channels) running, as a
// fraction of the quantum's real-time budget.
import { Meter } from "../../web/src/audio/meter";
import { Tap } from "../../web/src/audio/tap";

const rate = 48000;
const quantum = 128;
const seconds = 60;

// Speech-band noise with a slow swell, so that every histogram bin path is taken.
function signal(frames: number, seed: number): Float32Array {
  let state = seed;
  const out = new Float32Array(frames);
  for (let t = 0; t < frames; t++) {
    state = (state * 1664525 + 1013904223) >>> 0;
    out[t] = (state / 2 ** 32 - 0.5) * 0.3 * (1 + Math.sin((2 * Math.PI * t) / (rate * 7)));
  }
  return out;
}

const left = signal(rate * seconds, 1);
const right = signal(rate * seconds, 2);
let readings = 0;
let chunks = 0;
const input = new Meter(rate, () => readings++);
const output = new Meter(rate, () => readings++);
const tap = new Tap(() => chunks++);
const tapOut = new Float32Array(quantum);

function run(quanta: number): number {
  const started = performance.now();
  for (let q = 0; q < quanta; q++) {
    const at = (q * quantum) % (left.length - quantum);
    const l = left.subarray(at, at + quantum);
    const r = right.subarray(at, at + quantum);
    input.feed([l]);
    output.feed([l, r]);
    tap.process([l, r], tapOut, q * quantum);
  }
  return performance.now() - started;
}

const quanta = (rate * seconds) / quantum;
run(quanta / 4); // warm the JIT
const ms = Math.min(run(quanta), run(quanta), run(quanta));
const perQuantumMs = ms / quanta;
const budgetMs = (quantum / rate) * 1000;
console.log(`quanta ${quanta}, readings ${readings}, chunks ${chunks}`);
console.log(`cost per quantum ${(perQuantumMs * 1000).toFixed(2)} us of ${(budgetMs * 1000).toFixed(1)} us`);
console.log((perQuantumMs / budgetMs).toFixed(4));
