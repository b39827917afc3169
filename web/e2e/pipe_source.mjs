// The private sound server's pipe source as journeys feed it: known samples written at the
// server's pace, and its module unloaded and loaded again.
import { execFileSync } from "node:child_process";
import { closeSync, constants, openSync, writeSync } from "node:fs";
import { join } from "node:path";

export const RATE = 48000;
// Never zero, so they stand out from anything else; exact in 32-bit floats and in 24 bits.
export const known = (i) => ((i % 4093) + 1) / 8192;

// Whether the pipe took the piece; false when it is full.
function written(fd, piece) {
  try {
    writeSync(fd, new Uint8Array(piece.buffer, piece.byteOffset, piece.byteLength));
    return true;
  } catch (error) {
    if (error.code === "EAGAIN") return false;
    throw error;
  }
}

// Writes `count` samples of `sample` (i → value) 10 ms at a time at the server's pace, then
// half a second of silence that pushes the last fragment through; `stop` ends it early.
// The writes do not block: while nothing records from the source, the server stops reading
// its pipe, and a blocking write would stop this whole process, time limits and all. A
// piece the full pipe refuses is offered again 10 ms later (each is under the pipe's atomic
// size, so none is cut).
export async function feedPipe(count, sample = known, stop = () => false) {
  const fd = openSync(join(process.env.DUBDESK_RIG_FOLDER, "pipe-source"), constants.O_WRONLY | constants.O_NONBLOCK);
  const all = new Float32Array(count + RATE / 2);
  for (let i = 0; i < count; i++) all[i] = sample(i);
  const start = Date.now();
  try {
    for (let at = 0; at < all.length && !stop(); at += 480) {
      const piece = all.subarray(at, at + 480);
      while (!written(fd, piece) && !stop()) await new Promise((r) => setTimeout(r, 10));
      const wait = start + ((at + piece.length) * 1000) / RATE - Date.now();
      if (wait > 0) await new Promise((r) => setTimeout(r, wait));
    }
  } finally {
    closeSync(fd);
  }
}

export const pactl = (...args) => execFileSync("pactl", args, { encoding: "utf8" });

const pipeArguments = () => [
  "source_name=rig_pipe", `file=${join(process.env.DUBDESK_RIG_FOLDER, "pipe-source")}`, "format=float32le",
  `rate=${RATE}`, "channels=1", "source_properties='device.description=\"Rig Pipe Microphone\"'",
];

export const unloadPipe = () => pactl("unload-module", "module-pipe-source");

export function loadPipe() {
  pactl("load-module", "module-pipe-source", ...pipeArguments());
  pactl("set-default-source", "rig_pipe");
}
