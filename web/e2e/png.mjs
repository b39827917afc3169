// Reads the window's screenshots: 8-bit RGB or RGBA PNG, not interlaced, as WebDriver gives.
import { inflateSync } from "node:zlib";

const paeth = (a, b, c) => {
  const p = a + b - c;
  const pa = Math.abs(p - a);
  const pb = Math.abs(p - b);
  const pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
};

// { width, height, channels, pixels } with the rows unfiltered.
export function readPng(bytes) {
  let at = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const data = [];
  while (at < bytes.length) {
    const size = bytes.readUInt32BE(at);
    const type = bytes.toString("latin1", at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + size);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      const [depth, colour, , , interlace] = body.subarray(8, 13);
      if (depth !== 8 || (colour !== 2 && colour !== 6) || interlace !== 0) throw new Error(`unread PNG form ${depth}/${colour}/${interlace}`);
      channels = colour === 6 ? 4 : 3;
    } else if (type === "IDAT") {
      data.push(body);
    }
    at += 12 + size;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const left = x >= channels ? pixels[y * stride + x - channels] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const corner = y > 0 && x >= channels ? pixels[(y - 1) * stride + x - channels] : 0;
      const predicted = [0, left, up, (left + up) >> 1, paeth(left, up, corner)][filter];
      pixels[y * stride + x] = (line[x] + predicted) & 0xff;
    }
  }
  return { width, height, channels, pixels };
}

// The share of a rectangle's pixels (in screenshot pixels) brighter than near-black.
export function litShare(png, { x, y, w, h }) {
  let lit = 0;
  let all = 0;
  for (let row = Math.max(0, y); row < Math.min(png.height, y + h); row++) {
    for (let col = Math.max(0, x); col < Math.min(png.width, x + w); col++) {
      const i = (row * png.width + col) * png.channels;
      all++;
      if (Math.max(png.pixels[i], png.pixels[i + 1], png.pixels[i + 2]) > 40) lit++;
    }
  }
  return all === 0 ? 0 : lit / all;
}

// The share of a rectangle's pixels (in screenshot pixels) of a strong colour: channels
// more than 64 apart, as no grey is.
export function colourShare(png, { x, y, w, h }) {
  let coloured = 0;
  let all = 0;
  for (let row = Math.max(0, y); row < Math.min(png.height, y + h); row++) {
    for (let col = Math.max(0, x); col < Math.min(png.width, x + w); col++) {
      const i = (row * png.width + col) * png.channels;
      const channels = [png.pixels[i], png.pixels[i + 1], png.pixels[i + 2]];
      all++;
      if (Math.max(...channels) - Math.min(...channels) > 64) coloured++;
    }
  }
  return all === 0 ? 0 : coloured / all;
}
