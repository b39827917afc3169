// The base canvas: ruler, lanes with their headers, stills, waveforms, clips, shapes and
// envelopes, the overview strip. Drawn when something it shows changes.
import { HEADER_W, LANE_TOP, OVERVIEW_H, RULER_H, rowTop, visibleClips, type LaneBox } from "./geometry";
import type { DragShow } from "./drag_session";
import { shapeShows } from "./hit_test";
import { barHeight, PeakPyramid, PEAKS_PER_SECOND } from "./peaks";
import { rulerShowsFractions, tickStep, ticks } from "./ruler";
import { envY, gainY } from "./shapes";
import type { Theme } from "./theme";
import type { Clip, Lane } from "./types";
import { scaleOf, timeAt, xOf, type View } from "./view_scale";

export interface BaseScene {
  width: number;
  height: number;
  boxes: LaneBox[];
  contentHeight: number;
  view: View;
  scrollY: number;
  fps: number;
  mark: [number, number] | null;
  lead: number;
  show: DragShow | null;
  focused: string | null;
  label: (t: number, fractions: boolean) => string;
  theme: Theme;
  pyramid: (values: ArrayLike<number>) => PeakPyramid;
}

const CLIP_LABEL_PX = 26;
const THIN_CLIP_PX = 4;

function roundRect(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, r: number): void {
  const radius = Math.max(0, Math.min(r, w / 2, h / 2));
  ctx.beginPath();
  ctx.roundRect(x, y, w, h, radius);
}

function drawWave(ctx: CanvasRenderingContext2D, scene: BaseScene, values: ArrayLike<number>, x0: number, x1: number, t0: number, mid: number, h: number, hot: string | null): void {
  const left = Math.max(HEADER_W, Math.floor(x0));
  const right = Math.min(scene.width, Math.ceil(x1));
  if (right <= left) return;
  const perPx = 1 / scaleOf(scene.view);
  const start = timeAt(scene.view, left) - t0;
  const peaks = scene.pyramid(values).columns(start, perPx, right - left, PEAKS_PER_SECOND);
  const normal = new Path2D();
  const loud = new Path2D();
  peaks.forEach((peak, c) => {
    const bar = barHeight(peak, h);
    if (bar <= 0) return;
    (hot && peak > 0.985 ? loud : normal).rect(left + c, mid - bar, 1, bar * 2);
  });
  ctx.fill(normal);
  if (hot) {
    ctx.fillStyle = hot;
    ctx.fill(loud);
  }
}

function drawStills(ctx: CanvasRenderingContext2D, scene: BaseScene, lane: Lane, top: number): void {
  const stills = lane.thumbs ?? [];
  if (stills.length === 0) return;
  const aspect = stills[0].img.width / Math.max(1, stills[0].img.height);
  const tile = Math.max(16, lane.h * aspect);
  for (let x = HEADER_W; x < scene.width; x += tile) {
    const centre = timeAt(scene.view, x + tile / 2);
    let best = stills[0];
    for (const still of stills) if (Math.abs(still.t - centre) < Math.abs(best.t - centre)) best = still;
    ctx.drawImage(best.img, x, top, tile, lane.h);
  }
}

function drawShape(ctx: CanvasRenderingContext2D, scene: BaseScene, clip: Clip, x0: number, x1: number, top: number, h: number): void {
  const shape = clip.shape!;
  const scale = scaleOf(scene.view);
  const fadeInX = x0 + shape.fadeIn * scale;
  const fadeOutX = x1 - shape.fadeOut * scale;
  const gain = gainY(shape.db, top, h);
  ctx.strokeStyle = scene.theme.text1;
  ctx.lineWidth = 1;
  ctx.beginPath();
  for (let i = 0; i <= 24; i++) {
    const f = i / 24;
    const y = top + h - (h * (1 - Math.cos(f * Math.PI))) / 2;
    if (i === 0) ctx.moveTo(x0, top + h);
    ctx.lineTo(x0 + (fadeInX - x0) * f, y);
  }
  ctx.lineTo(fadeOutX, top);
  for (let i = 0; i <= 24; i++) {
    const f = i / 24;
    ctx.lineTo(fadeOutX + (x1 - fadeOutX) * f, top + (h * (1 - Math.cos(f * Math.PI))) / 2);
  }
  ctx.stroke();
  ctx.strokeStyle = scene.theme.gold;
  ctx.beginPath();
  ctx.moveTo(x0, gain);
  ctx.lineTo(x1, gain);
  ctx.stroke();
  ctx.fillStyle = scene.theme.text1;
  ctx.fillRect(fadeInX - 4, top, 8, 8);
  ctx.fillRect(fadeOutX - 4, top, 8, 8);
}

function drawClip(ctx: CanvasRenderingContext2D, scene: BaseScene, box: LaneBox, clip: Clip, row: number): void {
  const show = scene.show?.clipId === clip.id ? scene.show : null;
  const at = show?.at ?? clip.at;
  const dur = show?.dur ?? clip.dur;
  const drawn = show?.shape ? { ...clip, shape: show.shape } : clip;
  const x0 = xOf(scene.view, at);
  const x1 = xOf(scene.view, at + dur);
  const top = rowTop(box, row);
  const h = box.lane.h;
  const w = Math.max(1, x1 - x0);
  const strong = clip.selected || scene.focused === clip.id;
  ctx.globalAlpha = clip.dim ? 0.45 : 1;
  ctx.fillStyle = clip.color;
  // A clip a few pixels wide is a plain bar: no outline, label or shape would show.
  if (w < THIN_CLIP_PX && !strong) {
    ctx.fillRect(x0, top + 1, w, h - 2);
    ctx.globalAlpha = 1;
    return;
  }
  ctx.globalAlpha *= strong ? 0.5 : 0.24;
  roundRect(ctx, x0, top + 1, w, h - 2, 3);
  ctx.fill();
  ctx.globalAlpha = clip.dim ? 0.45 : 1;
  ctx.strokeStyle = strong ? scene.theme.text1 : clip.color;
  ctx.lineWidth = strong ? 1.5 : 1;
  ctx.stroke();
  if (clip.peaks) {
    ctx.fillStyle = clip.color;
    drawWave(ctx, scene, clip.peaks, x0, x1, at, top + h / 2, h, scene.theme.red);
  }
  if (clip.warn) {
    ctx.fillStyle = scene.theme.warning;
    ctx.fillRect(x0, top + h - 3, w, 2);
  }
  if (w > CLIP_LABEL_PX) {
    ctx.save();
    ctx.beginPath();
    ctx.rect(x0 + 3, top, w - 6, h);
    ctx.clip();
    ctx.fillStyle = scene.theme.text1;
    ctx.fillText(clip.label, x0 + 5, top + Math.min(h / 2, 13));
    ctx.restore();
  }
  if (drawn.shape && shapeShows(box, w)) drawShape(ctx, scene, drawn, x0, x1, top, h);
  ctx.globalAlpha = 1;
}

function drawEnvelope(ctx: CanvasRenderingContext2D, scene: BaseScene, box: LaneBox): void {
  const env = box.lane.env!;
  const points = scene.show?.laneId === box.lane.id && scene.show.points ? scene.show.points : env.points;
  const zero = envY(0, box.top, box.height);
  ctx.setLineDash([3, 3]);
  ctx.strokeStyle = scene.theme.text3;
  ctx.beginPath();
  ctx.moveTo(HEADER_W, zero);
  ctx.lineTo(scene.width, zero);
  ctx.stroke();
  ctx.setLineDash([]);
  const line = (list: readonly [number, number][], colour: string) => {
    ctx.strokeStyle = colour;
    ctx.beginPath();
    const first = list[0];
    ctx.moveTo(HEADER_W, envY(first ? first[1] : 0, box.top, box.height));
    for (const [t, db] of list) ctx.lineTo(xOf(scene.view, t), envY(db, box.top, box.height));
    const last = list[list.length - 1];
    ctx.lineTo(scene.width, envY(last ? last[1] : 0, box.top, box.height));
    ctx.stroke();
  };
  if (env.ghost) line(env.ghost, scene.theme.text4);
  line(points, scene.theme.gold);
  points.forEach(([t, db], i) => {
    ctx.fillStyle = i === env.sel ? scene.theme.text1 : scene.theme.gold;
    ctx.fillRect(xOf(scene.view, t) - 4, envY(db, box.top, box.height) - 4, 8, 8);
  });
}

function drawRuler(ctx: CanvasRenderingContext2D, scene: BaseScene): void {
  const { theme, view } = scene;
  const scale = scaleOf(view);
  ctx.fillStyle = theme.panel;
  ctx.fillRect(0, 0, scene.width, RULER_H);
  const fractions = rulerShowsFractions(scale);
  const labelWidth = ctx.measureText(scene.label(view.dur, fractions)).width;
  const step = tickStep(scale, scene.fps, labelWidth);
  const t0 = timeAt(view, HEADER_W);
  const t1 = timeAt(view, scene.width);
  const { major, minor } = ticks(t0, t1, step);
  if (scene.mark) {
    const [a, b] = scene.mark;
    ctx.fillStyle = theme.gold;
    if (scene.lead > 0) {
      ctx.globalAlpha = 0.45;
      ctx.fillRect(xOf(view, a - scene.lead), RULER_H - 5, scene.lead * scale, 4);
      ctx.globalAlpha = 1;
    }
    ctx.fillRect(xOf(view, a), RULER_H - 5, Math.max(2, (b - a) * scale), 4);
  }
  ctx.fillStyle = theme.text4;
  for (const t of minor) ctx.fillRect(Math.round(xOf(view, t)), RULER_H - 4, 1, 4);
  ctx.fillStyle = theme.text3;
  for (const t of major) {
    const x = Math.round(xOf(view, t));
    ctx.fillRect(x, RULER_H - 9, 1, 9);
    ctx.fillText(scene.label(t, fractions), x + 3, 10);
  }
  ctx.fillStyle = theme.well;
  ctx.fillRect(0, RULER_H, scene.width, 1);
}

function drawOverview(ctx: CanvasRenderingContext2D, scene: BaseScene): void {
  const { theme, view } = scene;
  const y = scene.height - OVERVIEW_H;
  const wide = (scene.width - HEADER_W) / Math.max(view.dur, 1e-6);
  ctx.fillStyle = theme.well;
  ctx.fillRect(0, y, scene.width, OVERVIEW_H);
  for (const box of scene.boxes)
    for (const clip of box.clips) {
      ctx.fillStyle = clip.color;
      ctx.fillRect(HEADER_W + clip.at * wide, y + 3, Math.max(1, clip.dur * wide), 4);
    }
  if (view.zoom > 0) {
    ctx.strokeStyle = theme.text2;
    const seen = (scene.width - HEADER_W) / scaleOf(view);
    ctx.strokeRect(HEADER_W + view.scroll * wide + 0.5, y + 0.5, Math.max(2, seen * wide), OVERVIEW_H - 1);
  }
}

export function drawBase(ctx: CanvasRenderingContext2D, scene: BaseScene): void {
  const { theme, view } = scene;
  ctx.clearRect(0, 0, scene.width, scene.height);
  ctx.font = `11px ${theme.font}`;
  ctx.textBaseline = "middle";
  ctx.fillStyle = theme.panel;
  ctx.fillRect(0, 0, scene.width, scene.height);
  const bottom = scene.height - OVERVIEW_H;
  ctx.save();
  ctx.beginPath();
  ctx.rect(0, LANE_TOP, scene.width, bottom - LANE_TOP);
  ctx.clip();
  ctx.translate(0, -scene.scrollY);
  const t0 = timeAt(view, HEADER_W);
  const t1 = timeAt(view, scene.width);
  for (const box of scene.boxes) {
    if (box.top + box.height < LANE_TOP + scene.scrollY || box.top > bottom + scene.scrollY) continue;
    ctx.fillStyle = theme.well;
    ctx.fillRect(HEADER_W, box.top, scene.width - HEADER_W, box.height);
    const lane = box.lane;
    drawStills(ctx, scene, lane, box.top);
    if (lane.wave) {
      ctx.fillStyle = theme.text3;
      drawWave(ctx, scene, lane.wave, xOf(view, 0), xOf(view, lane.waveDur ?? view.dur), 0, box.top + box.height / 2, box.height, null);
    }
    const [first, last] = visibleClips(box, t0, t1);
    for (let i = first; i < last; i++) drawClip(ctx, scene, box, box.clips[i], box.rowOf[i]);
    if (lane.env) drawEnvelope(ctx, scene, box);
    ctx.fillStyle = theme.panel;
    ctx.fillRect(0, box.top, HEADER_W, box.height);
    ctx.fillStyle = theme.text2;
    ctx.fillText(lane.label, 8, box.top + Math.min(box.height / 2, 13), HEADER_W - 12);
    ctx.fillStyle = theme.press;
    ctx.fillRect(0, box.top + box.height, scene.width, 1);
  }
  ctx.restore();
  const visibleHeight = bottom - LANE_TOP;
  if (scene.contentHeight > visibleHeight) {
    ctx.fillStyle = theme.text4;
    const bar = (visibleHeight * visibleHeight) / scene.contentHeight;
    ctx.fillRect(scene.width - 4, LANE_TOP + (scene.scrollY / scene.contentHeight) * visibleHeight, 3, bar);
  }
  drawRuler(ctx, scene);
  drawOverview(ctx, scene);
}
