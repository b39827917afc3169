// What the window played: the private sound server's default output recorded through its
// monitor, as 48 kHz stereo float samples, and the onsets and levels found in it.
import { spawn } from "node:child_process";
import { closeSync, mkdtempSync, openSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

export const RATE = 48000;

// Starts recording the monitor of the rig's null sink; `recording` resolves once parec has
// written its first samples (on a busy machine it connects a good while after its start, and
// what plays before is not in the recording); `stop` ends it and answers the left and right
// channels.
export function recordMonitor() {
  // parec writes straight into a file: a pipe to this process, which is busy driving the
  // window, lets the server's record buffer overrun and drop sound.
  const folder = mkdtempSync(join(tmpdir(), "dubdesk-monitor-"));
  const file = join(folder, "monitor.raw");
  const output = openSync(file, "w");
  const parec = spawn("parec", ["--device=rig_out.monitor", "--raw", "--format=float32le",
    `--rate=${RATE}`, "--channels=2", "--latency-msec=20"], { stdio: ["ignore", output, "pipe"] });
  closeSync(output);
  let errors = "";
  parec.stderr.on("data", (chunk) => (errors += chunk));
  const closed = new Promise((resolve) => parec.on("close", resolve));
  return {
    async recording(patienceMs = 10000) {
      const until = Date.now() + patienceMs;
      while (statSync(file).size === 0) {
        if (Date.now() > until) throw new Error(`parec recorded nothing in ${patienceMs} ms: ${errors}`);
        await new Promise((resolve) => setTimeout(resolve, 10));
      }
    },
    async stop() {
      parec.kill("SIGTERM");
      const timer = setTimeout(() => parec.kill("SIGKILL"), 3000);
      await closed;
      clearTimeout(timer);
      const bytes = readFileSync(file);
      rmSync(folder, { recursive: true, force: true });
      const all = new Float32Array(bytes.buffer, bytes.byteOffset, Math.floor(bytes.length / 8) * 2);
      const left = new Float32Array(all.length / 2);
      const right = new Float32Array(all.length / 2);
      for (let i = 0; i < left.length; i++) {
        left[i] = all[2 * i];
        right[i] = all[2 * i + 1];
      }
      if (left.length === 0) throw new Error(`parec recorded nothing: ${errors}`);
      return { left, right };
    },
  };
}

// Frame indices where the signal first exceeds `threshold` after at least `quiet` frames
// below it.
export function onsets(samples, threshold, quiet = RATE / 10) {
  const found = [];
  let below = quiet;
  for (let i = 0; i < samples.length; i++) {
    if (Math.abs(samples[i]) > threshold) {
      if (below >= quiet) found.push(i);
      below = 0;
    } else {
      below++;
    }
  }
  return found;
}

// The RMS between two frames.
export const rms = (samples, from, to) => {
  let sum = 0;
  for (let i = from; i < to; i++) sum += samples[i] * samples[i];
  return Math.sqrt(sum / (to - from));
};

// The RMS of a steady tone between two frames: the median over blocks of `block` frames
// (whole cycles of the tone), so that a dropout or a jump of the output, which spoils the
// few blocks it falls in, does not pass for a change of level.
export function toneRms(samples, from, to, block) {
  const levels = [];
  for (let at = from; at + block <= to; at += block) levels.push(rms(samples, at, at + block));
  levels.sort((a, b) => a - b);
  return levels[Math.floor(levels.length / 2)];
}

export const difference = (a, b) => a.map((x, i) => x - b[i]);

// The monitor's level in 20 ms blocks from the first sounding block to the last.
export function blockLevels(samples) {
  const block = RATE / 50;
  const levels = [];
  for (let at = 0; at + block <= samples.length; at += block) {
    let sum = 0;
    for (let i = at; i < at + block; i++) sum += samples[i] * samples[i];
    levels.push(10 * Math.log10(sum / block + 1e-20));
  }
  const first = levels.findIndex((db) => db > -40);
  const last = levels.length - 1 - [...levels].reverse().findIndex((db) => db > -40);
  return first < 0 ? [] : levels.slice(first, last + 1);
}
