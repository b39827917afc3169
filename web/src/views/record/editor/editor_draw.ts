// Draws the take editor's canvas: the ruler with the line's window and the check's markers,
// the edit pills, the waveform times the edits' gain or the spectrogram, the edits' boxes,
// the selection and the listening start; the play head goes over it each frame.
import type { Decoded } from "../../../audio/decoded_cache";
import type { Spectrogram } from "../../../audio/messages";
import type { Edit } from "../../../bridge/project_records";
import type { Theme } from "../../../components/timeline/theme";
import { editGainAt } from "../../../takes/edit_gain";
import { areaTop, colourMap, editColours, pillH, pillLabel, rulerH, tickLabel, tickStep, yAt } from "./editor_geometry";

export interface EditorScene {
  width: number;
  height: number;
  view: [number, number];
  audio: Decoded | null;
  spectrum: HTMLCanvasElement | null;
  nyquist: number;
  spec: boolean;
  edits: readonly Edit[];
  pick: number | null;
  sel: [number, number] | null;
  band: [number, number] | null;
  at: number | null;
  window: [number, number] | null;
  clips: readonly number[];
  plosives: readonly number[];
  theme: Theme;
}

export const xOfTime = (view: [number, number], width: number, t: number) => ((t - view[0]) / Math.max(view[1] - view[0], 1e-6)) * width;

// The spectrogram as an image of one pixel per column and band, low bands at the bottom.
export function spectrumImage(spectrum: Spectrogram): HTMLCanvasElement {
  const canvas = document.createElement("canvas");
  canvas.width = spectrum.cols;
  canvas.height = spectrum.rows;
  const ctx = canvas.getContext("2d");
  if (!ctx) return canvas;
  const image = ctx.createImageData(spectrum.cols, spectrum.rows);
  const map = colourMap();
  for (let c = 0; c < spectrum.cols; c++) {
    for (let k = 0; k < spectrum.rows; k++) {
      const value = spectrum.data[c * spectrum.rows + k];
      const at = ((spectrum.rows - 1 - k) * spectrum.cols + c) * 4;
      image.data[at] = map[value * 3];
      image.data[at + 1] = map[value * 3 + 1];
      image.data[at + 2] = map[value * 3 + 2];
      image.data[at + 3] = 255;
    }
  }
  ctx.putImageData(image, 0, 0);
  return canvas;
}

function drawRuler(ctx: CanvasRenderingContext2D, s: EditorScene): void {
  const x = (t: number) => xOfTime(s.view, s.width, t);
  ctx.fillStyle = s.theme.well;
  ctx.fillRect(0, 0, s.width, rulerH);
  if (s.window) {
    ctx.fillStyle = s.theme.goldWash;
    ctx.fillRect(x(s.window[0]), 0, x(s.window[1]) - x(s.window[0]), rulerH);
  }
  const step = tickStep(s.width / Math.max(s.view[1] - s.view[0], 1e-6));
  ctx.fillStyle = s.theme.text3;
  ctx.strokeStyle = s.theme.text4;
  ctx.beginPath();
  for (let t = Math.ceil(s.view[0] / step) * step; t <= s.view[1]; t += step) {
    const tx = Math.round(x(t)) + 0.5;
    ctx.moveTo(tx, rulerH - 5);
    ctx.lineTo(tx, rulerH);
    ctx.fillText(tickLabel(t, step), tx + 2, 9);
  }
  ctx.stroke();
  const marker = (t: number, colour: string) => {
    const mx = x(t);
    ctx.fillStyle = colour;
    ctx.beginPath();
    ctx.moveTo(mx - 4, rulerH - 7);
    ctx.lineTo(mx + 4, rulerH - 7);
    ctx.lineTo(mx, rulerH);
    ctx.fill();
    ctx.globalAlpha = 0.35;
    ctx.fillRect(mx, areaTop, 1, s.height - areaTop);
    ctx.globalAlpha = 1;
  };
  for (const t of s.clips) marker(t, "#e5484d");
  for (const t of s.plosives) marker(t, "#e8a33d");
}

function drawWave(ctx: CanvasRenderingContext2D, s: EditorScene): void {
  const audio = s.audio;
  if (!audio) return;
  const samples = audio.buf.getChannelData(0);
  const rate = audio.buf.sampleRate;
  const mid = (areaTop + s.height) / 2;
  const half = (s.height - areaTop) / 2 - 2;
  const perPx = (s.view[1] - s.view[0]) / s.width;
  ctx.fillStyle = s.theme.info;
  for (let px = 0; px < s.width; px++) {
    const t0 = s.view[0] + px * perPx;
    const from = Math.max(0, Math.floor(t0 * rate));
    const to = Math.min(samples.length, Math.max(from + 1, Math.floor((t0 + perPx) * rate)));
    if (from >= samples.length) break;
    let lo = 0;
    let hi = 0;
    for (let i = from; i < to; i++) {
      const v = samples[i];
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
    const gain = editGainAt(s.edits, t0 + perPx / 2);
    ctx.fillRect(px, mid - hi * gain * half, 1, Math.max(1, (hi - lo) * gain * half));
  }
}

function drawSpectrum(ctx: CanvasRenderingContext2D, s: EditorScene, hop: number): void {
  const image = s.spectrum;
  if (!image) return;
  ctx.imageSmoothingEnabled = true;
  const c0 = s.view[0] / hop;
  const c1 = s.view[1] / hop;
  ctx.drawImage(image, c0, 0, Math.max(c1 - c0, 1e-3), image.height, 0, areaTop, s.width, s.height - areaTop);
}

function drawEdits(ctx: CanvasRenderingContext2D, s: EditorScene): void {
  const x = (t: number) => xOfTime(s.view, s.width, t);
  s.edits.forEach((edit, k) => {
    const x0 = x(edit.from);
    const w = Math.max(2, x(edit.to) - x0);
    const strong = k === s.pick;
    ctx.fillStyle = editColours[edit.op];
    ctx.globalAlpha = strong ? 0.3 : 0.14;
    let top = areaTop;
    let bottom = s.height;
    if (edit.op === "heal" && s.spec) {
      top = yAt(edit.hi, areaTop, s.height, s.nyquist);
      bottom = yAt(edit.lo, areaTop, s.height, s.nyquist);
    }
    ctx.fillRect(x0, top, w, bottom - top);
    if (edit.op === "cut") {
      const h = s.height - areaTop;
      ctx.globalAlpha = strong ? 0.6 : 0.35;
      ctx.strokeStyle = editColours.cut;
      ctx.save();
      ctx.beginPath();
      ctx.rect(x0, areaTop, w, h);
      ctx.clip();
      ctx.beginPath();
      for (let hx = x0 - h; hx < x0 + w; hx += 8) {
        ctx.moveTo(hx, s.height);
        ctx.lineTo(hx + h, areaTop);
      }
      ctx.stroke();
      ctx.restore();
    }
    ctx.globalAlpha = strong ? 1 : 0.75;
    ctx.beginPath();
    ctx.roundRect(x0, rulerH + 1, w, pillH - 2, 6);
    ctx.fill();
    ctx.globalAlpha = 1;
    ctx.fillStyle = "#101010";
    ctx.save();
    ctx.beginPath();
    ctx.rect(x0, rulerH, w, pillH);
    ctx.clip();
    ctx.fillText(pillLabel(edit), x0 + 4, rulerH + pillH / 2 + 1);
    ctx.restore();
  });
}

function drawMarks(ctx: CanvasRenderingContext2D, s: EditorScene): void {
  const x = (t: number) => xOfTime(s.view, s.width, t);
  if (s.sel) {
    let top = areaTop;
    let bottom = s.height;
    if (s.spec && s.band) {
      top = yAt(s.band[1], areaTop, s.height, s.nyquist);
      bottom = yAt(s.band[0], areaTop, s.height, s.nyquist);
    }
    ctx.fillStyle = s.theme.goldWash;
    ctx.fillRect(x(s.sel[0]), top, x(s.sel[1]) - x(s.sel[0]), bottom - top);
    ctx.strokeStyle = s.theme.gold;
    ctx.strokeRect(x(s.sel[0]) + 0.5, top + 0.5, x(s.sel[1]) - x(s.sel[0]) - 1, bottom - top - 1);
  } else if (s.at !== null) {
    ctx.fillStyle = s.theme.gold;
    ctx.fillRect(Math.round(x(s.at)), areaTop, 1, s.height - areaTop);
  }
}

// The play head over what the scene drew.
export function drawHead(ctx: CanvasRenderingContext2D, s: EditorScene, head: number): void {
  ctx.fillStyle = s.theme.text1;
  ctx.fillRect(Math.round(xOfTime(s.view, s.width, head)), 0, 1, s.height);
}

export function drawEditor(ctx: CanvasRenderingContext2D, s: EditorScene, hop: number): void {
  ctx.clearRect(0, 0, s.width, s.height);
  ctx.font = `10px ${s.theme.font}`;
  ctx.textBaseline = "middle";
  ctx.fillStyle = s.theme.panel;
  ctx.fillRect(0, areaTop, s.width, s.height - areaTop);
  if (s.spec) drawSpectrum(ctx, s, hop);
  else drawWave(ctx, s);
  drawRuler(ctx, s);
  drawEdits(ctx, s);
  drawMarks(ctx, s);
}
