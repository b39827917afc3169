// Where the booth window goes, in physical pixels: its remembered place clamped into the
// monitor it was on, else 70 % of the largest other monitor's work area, centred.
import type { BoothPlacement } from "../state/prefs";

export interface Monitor {
  name: string;
  x: number; // the monitor's position, which identifies it with its name
  y: number;
  area: { x: number; y: number; w: number; h: number }; // its work area
}

const contains = (area: Monitor["area"], x: number, y: number) => x >= area.x && x < area.x + area.w && y >= area.y && y < area.y + area.h;
const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

export function boothPlacement(saved: BoothPlacement | null, monitors: Monitor[], mainMonitor: Monitor | null): BoothPlacement {
  if (saved) {
    const home = monitors.find((monitor) => contains(monitor.area, saved.x + saved.w / 2, saved.y + 16));
    if (home) {
      const { area } = home;
      const w = Math.min(saved.w, area.w);
      const h = Math.min(saved.h, area.h);
      return { x: clamp(saved.x, area.x, area.x + area.w - w), y: clamp(saved.y, area.y, area.y + area.h - h), w, h, full: saved.full, open: true };
    }
  }
  const isMain = (monitor: Monitor) => mainMonitor !== null && monitor.name === mainMonitor.name && monitor.x === mainMonitor.x && monitor.y === mainMonitor.y;
  const others = monitors.filter((monitor) => !isMain(monitor));
  const largest = others.reduce<Monitor | null>((best, monitor) => (!best || monitor.area.w * monitor.area.h > best.area.w * best.area.h ? monitor : best), null);
  const chosen = largest ?? monitors.find(isMain) ?? monitors[0];
  if (!chosen) return { x: 80, y: 80, w: 1280, h: 800, full: false, open: true };
  const { area } = chosen;
  const w = Math.round(0.7 * area.w);
  const h = Math.round(0.7 * area.h);
  return { x: area.x + Math.round((area.w - w) / 2), y: area.y + Math.round((area.h - h) / 2), w, h, full: false, open: true };
}

// A move or resize of a minimised window says nothing about where the booth belongs.
export const minimisedGeometry = (x: number, w: number, h: number) => w < 100 || h < 100 || x < -10000;
