// Stand-ins for the demo pack, padded to the built-in catalogue's exact sizes so that the
// studio finds the pack complete (its presence check compares lengths only): the film ends
// in an MP4 "free" box, each stem carries a FLAC padding block, the text ends in blank lines.
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

export const DEMO_SIZES = {
  "tears-of-steel-demo.mp4": 10519117,
  "tears-of-steel-voice.flac": 2398433,
  "tears-of-steel-music.flac": 2033362,
  "tears-of-steel-effects.flac": 13549,
  "tears-of-steel-ATTRIBUTION.txt": 1184,
};

const ffmpeg = (...args) => execFileSync("ffmpeg", ["-v", "error", "-y", ...args]);

function padMp4(file, size) {
  const bytes = readFileSync(file);
  const box = Buffer.alloc(size - bytes.length);
  if (box.length < 8) throw new Error(`${file} is ${bytes.length} bytes, more than ${size - 8}`);
  box.writeUInt32BE(box.length, 0);
  box.write("free", 4, "latin1");
  writeFileSync(file, Buffer.concat([bytes, box]));
}

// The metadata blocks but the padding ones, then one padding block that makes up the size.
function padFlac(file, size) {
  const bytes = readFileSync(file);
  if (bytes.toString("latin1", 0, 4) !== "fLaC") throw new Error(`${file} is no FLAC file`);
  const blocks = [];
  let at = 4;
  for (let last = false; !last; ) {
    last = (bytes[at] & 0x80) !== 0;
    const length = bytes.readUIntBE(at + 1, 3);
    if ((bytes[at] & 0x7f) !== 1) blocks.push(Buffer.from(bytes.subarray(at, at + 4 + length)));
    at += 4 + length;
  }
  for (const block of blocks) block[0] &= 0x7f;
  const frames = bytes.subarray(at);
  const kept = 4 + blocks.reduce((sum, block) => sum + block.length, 0) + frames.length;
  const padding = size - kept - 4;
  if (padding < 0) throw new Error(`${file} is ${kept} bytes without padding, more than ${size - 4}`);
  const header = Buffer.from([0x81, (padding >> 16) & 0xff, (padding >> 8) & 0xff, padding & 0xff]);
  writeFileSync(file, Buffer.concat([bytes.subarray(0, 4), ...blocks, header, Buffer.alloc(padding), frames]));
}

export function makeDemoPack(models) {
  mkdirSync(models, { recursive: true });
  const path = (name) => join(models, name);
  ffmpeg("-f", "lavfi", "-i", "testsrc2=size=320x180:rate=24:duration=27", "-f", "lavfi", "-i", "sine=frequency=220:sample_rate=48000:duration=27",
    "-map", "0", "-map", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2", path("tears-of-steel-demo.mp4"));
  padMp4(path("tears-of-steel-demo.mp4"), DEMO_SIZES["tears-of-steel-demo.mp4"]);
  const stems = [["voice", "sine=frequency=440:sample_rate=48000:duration=27"], ["music", "sine=frequency=330:sample_rate=48000:duration=27"],
    ["effects", "anullsrc=r=48000:cl=mono"]];
  for (const [stem, source] of stems) {
    const name = `tears-of-steel-${stem}.flac`;
    ffmpeg("-f", "lavfi", "-i", source, "-t", "27", "-c:a", "flac", path(name));
    padFlac(path(name), DEMO_SIZES[name]);
  }
  const text = "Stand-in media of the demo, made for a test of the studio.\nFilm: CC BY 3.0. Soundtrack: CC BY-ND 3.0.\n";
  writeFileSync(path("tears-of-steel-ATTRIBUTION.txt"), text.padEnd(DEMO_SIZES["tears-of-steel-ATTRIBUTION.txt"], "\n"));
}
