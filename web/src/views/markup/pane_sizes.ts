// The Spotting view's pane sizes: stored per view in the layout preference when a drag ends,
// shrunk toward their minimums when the window is too small.
import { storeLayoutSize, storedSize } from "../../state/layout_sizes";

export const SIDE = { min: 320, max: 640, byDefault: 380 };
export const TIMELINE = { min: 120, max: 560 };
const PICTURE_KEEP = 400;
const TOP_ROW_KEEP = 360;
const SEAM = 6;

// The timeline's default: its content height + 34, between 150 and 280.
export const defaultTimeline = (content: number) => Math.min(Math.max(content + 34, 150), 280);

const stored = (name: "side" | "timeline"): number | undefined => storedSize("markup", name);

export function sideWidth(windowWidth: number): number {
  const wanted = stored("side") ?? SIDE.byDefault;
  return Math.max(SIDE.min, Math.min(wanted, windowWidth - PICTURE_KEEP - SEAM));
}

export function timelineHeight(areaHeight: number, content: number): number {
  const wanted = stored("timeline") ?? defaultTimeline(content);
  return Math.max(TIMELINE.min, Math.min(wanted, areaHeight - TOP_ROW_KEEP - SEAM));
}

export const storeSize = (name: "side" | "timeline", value: number | null): void => storeLayoutSize("markup", name, value);
