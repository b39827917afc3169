// The top canvas, drawn whenever what it shows changed: segments being recorded, the playhead
// with its head, the range being selected, the snap line and the drag's readout.
import { HEADER_W, LANE_TOP, OVERVIEW_H, RULER_H, type LaneBox } from "./geometry";
import type { DragShow } from "./drag_session";
import { barHeight } from "./peaks";
import type { Theme } from "./theme";
import { scaleOf, xOf, type View } from "./view_scale";

export interface TopScene {
  width: number;
  height: number;
  boxes: LaneBox[];
  view: View;
  scrollY: number;
  now: number;
  show: DragShow | null;
  readout: string;
  pointerX: number;
  theme: Theme;
}

// What the top canvas shows of a scene: it is drawn again only when these change.
export function topShown(scene: TopScene): unknown[] {
  const live = scene.boxes.map((box) => {
    const segments = box.lane.live?.();
    return segments ? `${segments.rec}|${segments.label}|${segments.segs.length}|${segments.segs.at(-1)?.peaks.length}` : "";
  });
  const { show } = scene;
  return [scene.width, scene.height, scene.boxes, scene.view, scene.scrollY, Math.round(xOf(scene.view, scene.now)),
    show?.range?.[0], show?.range?.[1], show?.snap, scene.readout, scene.pointerX, scene.theme, ...live];
}

function drawLive(ctx: CanvasRenderingContext2D, scene: TopScene): void {
  const scale = scaleOf(scene.view);
  for (const box of scene.boxes) {
    const live = box.lane.live?.();
    if (!live) continue;
    const top = box.top - scene.scrollY;
    const mid = top + box.height / 2;
    ctx.fillStyle = live.rec ? scene.theme.record : scene.theme.info;
    for (const seg of live.segs) {
      const x0 = xOf(scene.view, seg.at);
      // Peaks come 200 per second; one bar per pixel column at most.
      const perPx = Math.max(1, Math.floor(200 / scale));
      for (let i = 0; i < seg.peaks.length; i += perPx) {
        const x = x0 + (i / 200) * scale;
        if (x < HEADER_W || x > scene.width) continue;
        const bar = barHeight(seg.peaks[i], box.height);
        ctx.fillRect(x, mid - bar, Math.max(1, scale / 200), bar * 2);
      }
    }
    if (live.label) {
      ctx.fillStyle = scene.theme.text1;
      ctx.fillText(live.label, HEADER_W + 6, top + 10);
    }
  }
}

export function drawTop(ctx: CanvasRenderingContext2D, scene: TopScene): void {
  const { theme, view } = scene;
  ctx.clearRect(0, 0, scene.width, scene.height);
  ctx.font = `11px ${theme.font}`;
  ctx.textBaseline = "middle";
  const bottom = scene.height - OVERVIEW_H;
  ctx.save();
  ctx.beginPath();
  ctx.rect(HEADER_W, LANE_TOP, scene.width - HEADER_W, bottom - LANE_TOP);
  ctx.clip();
  drawLive(ctx, scene);
  const range = scene.show?.range;
  if (range) {
    ctx.fillStyle = theme.infoWash;
    ctx.fillRect(xOf(view, range[0]), LANE_TOP, (range[1] - range[0]) * scaleOf(view), bottom - LANE_TOP);
  }
  const snap = scene.show?.snap;
  if (snap !== null && snap !== undefined) {
    ctx.strokeStyle = theme.info;
    ctx.setLineDash([4, 3]);
    ctx.beginPath();
    ctx.moveTo(Math.round(xOf(view, snap)) + 0.5, LANE_TOP);
    ctx.lineTo(Math.round(xOf(view, snap)) + 0.5, bottom);
    ctx.stroke();
    ctx.setLineDash([]);
  }
  ctx.restore();
  const x = Math.round(xOf(view, scene.now)) + 0.5;
  if (x >= HEADER_W && x <= scene.width) {
    ctx.strokeStyle = theme.gold;
    ctx.beginPath();
    ctx.moveTo(x, RULER_H - 10);
    ctx.lineTo(x, bottom);
    ctx.stroke();
    // The head: a pentagon pointing down onto the lanes.
    ctx.fillStyle = theme.gold;
    ctx.beginPath();
    ctx.moveTo(x - 5, 4);
    ctx.lineTo(x + 5, 4);
    ctx.lineTo(x + 5, RULER_H - 12);
    ctx.lineTo(x, RULER_H - 6);
    ctx.lineTo(x - 5, RULER_H - 12);
    ctx.closePath();
    ctx.fill();
  }
  if (scene.readout) {
    const width = ctx.measureText(scene.readout).width + 10;
    const left = Math.min(Math.max(HEADER_W, scene.pointerX + 10), scene.width - width);
    ctx.fillStyle = theme.press;
    ctx.fillRect(left, LANE_TOP + 2, width, 16);
    ctx.fillStyle = theme.text1;
    ctx.fillText(scene.readout, left + 5, LANE_TOP + 10);
  }
}
