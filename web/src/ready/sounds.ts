// The ready card's own sounds, made as samples at the output's rate: the chime of a chosen
// output, the two beeps of the headphone search, the left and right tones; and the samples
// as the native output takes them.

export interface PageSound {
  at: number; // seconds from the play's start
  pcm: Float32Array;
  pan: number;
}

function tone(rate: number, seconds: number, frequency: number, level: (t: number) => number): Float32Array {
  const out = new Float32Array(Math.round(seconds * rate));
  for (let i = 0; i < out.length; i++) out[i] = level(i / rate) * Math.sin((2 * Math.PI * frequency * i) / rate);
  return out;
}

// Each note rises to 0.09 in 12 ms and decays to 0.0005 over 0.45 s.
export function chime(rate: number): PageSound[] {
  const note = (frequency: number) =>
    tone(rate, 0.012 + 0.45, frequency, (t) => (t < 0.012 ? (0.09 * t) / 0.012 : 0.09 * (0.0005 / 0.09) ** ((t - 0.012) / 0.45)));
  return [
    { at: 0, pcm: note(784), pan: 0 },
    { at: 0.11, pcm: note(1175), pan: 0 },
  ];
}

const ramped = (seconds: number, ramp: number, level: number) => (t: number) => level * Math.min(1, t / ramp, (seconds - t) / ramp);

// Two 660 Hz beeps of 0.2 s, 0.32 s apart.
export function findBeeps(rate: number): PageSound[] {
  const beep = tone(rate, 0.2, 660, ramped(0.2, 0.01, 0.2));
  return [
    { at: 0, pcm: beep, pan: 0 },
    { at: 0.32, pcm: beep, pan: 0 },
  ];
}

// 700 Hz for 0.6 s hard left, then hard right 0.85 s later, with 20 ms ramps.
export const sidesApart = 0.85;
export const sideSeconds = 0.6;
export function sideTones(rate: number): PageSound[] {
  const side = tone(rate, sideSeconds, 700, ramped(sideSeconds, 0.02, 0.2));
  return [
    { at: 0, pcm: side, pan: -1 },
    { at: sidesApart, pcm: side, pan: 1 },
  ];
}

export const soundsEnd = (sounds: readonly PageSound[], rate: number): number =>
  Math.max(...sounds.map((sound) => sound.at + sound.pcm.length / rate));

// Base64 of the samples as little-endian 32-bit floats.
export function pcmText(pcm: Float32Array): string {
  const bytes = new Uint8Array(pcm.buffer, pcm.byteOffset, pcm.byteLength);
  let binary = "";
  const step = 0x8000;
  for (let i = 0; i < bytes.length; i += step) binary += String.fromCharCode(...bytes.subarray(i, i + step));
  return btoa(binary);
}

// Samples at `from` Hz at `to` Hz, by linear interpolation.
export function resampled(pcm: Float32Array, from: number, to: number): Float32Array {
  if (from === to) return pcm;
  const out = new Float32Array(Math.round((pcm.length * to) / from));
  for (let j = 0; j < out.length; j++) {
    const x = (j * from) / to;
    const i = Math.floor(x);
    const a = pcm[i] ?? 0;
    out[j] = a + ((pcm[i + 1] ?? a) - a) * (x - i);
  }
  return out;
}
