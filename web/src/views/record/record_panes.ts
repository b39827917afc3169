// The Record view's resizable panes: three columns beside the monitor and the timeline's
// height, each between its limits, stored per view when a drag ends.
import { storedSize } from "../../state/layout_sizes";

export interface PaneLimits {
  min: number;
  max: number;
  byDefault: number;
}

export const recordPanes = {
  cues: { min: 224, max: 440, byDefault: 224 },
  takes: { min: 280, max: 560, byDefault: 320 },
  meters: { min: 112, max: 200, byDefault: 112 },
  timeline: { min: 120, max: 640, byDefault: 208 },
} satisfies Record<string, PaneLimits>;

export type RecordPane = keyof typeof recordPanes;

export function paneSize(name: RecordPane): number {
  const limits = recordPanes[name];
  const stored = storedSize("rec", name);
  return Math.min(limits.max, Math.max(limits.min, stored ?? limits.byDefault));
}
