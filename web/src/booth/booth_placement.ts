// Where the booth window goes, in physical pixels: its remembered place clamped into the
// monitor it was on, else 70 % of the largest other monitor's work area, centred; with only
// the main window's monitor, beside the main window, or where there is no room beside it,
// over the main window's upper middle (its picture), clear of the transport and timeline
// below and the title bar above.
import type { BoothPlacement } from "../state/prefs";

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface Monitor {
  name: string;
  x: number; // the monitor's position, which identifies it with its name
  y: number;
  area: Rect; // its work area
}

// The booth window's smallest size, as the shell is asked to hold it.
export const boothMinimum = { w: 480, h: 320 };
const share = 0.7;
// The main window's title bar above, and the lower part that holds its transport and
// timeline in every view that has them.
const titleBar = 40;
const upperPart = 0.55;

const contains = (area: Rect, x: number, y: number) => x >= area.x && x < area.x + area.w && y >= area.y && y < area.y + area.h;
const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));
const size = (rect: Rect) => rect.w * rect.h;

// The part of the work area left, right, above or below the main window that holds the
// booth best; none when no side holds its smallest size.
function besideMain(area: Rect, main: Rect): Rect | null {
  const right = area.x + area.w;
  const bottom = area.y + area.h;
  const sides: Rect[] = [
    { x: area.x, y: area.y, w: main.x - area.x, h: area.h },
    { x: main.x + main.w, y: area.y, w: right - (main.x + main.w), h: area.h },
    { x: area.x, y: area.y, w: area.w, h: main.y - area.y },
    { x: area.x, y: main.y + main.h, w: area.w, h: bottom - (main.y + main.h) },
  ];
  const fitting = sides.filter((side) => side.w >= boothMinimum.w && side.h >= boothMinimum.h);
  return fitting.reduce<Rect | null>((best, side) => (!best || size(side) > size(best) ? side : best), null);
}

function centredIn(room: Rect, w: number, h: number): BoothPlacement {
  return { x: room.x + Math.round((room.w - w) / 2), y: room.y + Math.round((room.h - h) / 2), w, h, full: false, open: true };
}

// On the main window's own monitor.
function onMainMonitor(area: Rect, main: Rect): BoothPlacement {
  const side = besideMain(area, main);
  if (side) return centredIn(side, Math.min(side.w, Math.round(share * area.w)), Math.min(side.h, Math.round(share * area.h)));
  const top = clamp(main.y + titleBar, area.y, area.y + area.h - boothMinimum.h);
  const h = clamp(Math.round(main.y + upperPart * main.h) - top, boothMinimum.h, area.h);
  const w = clamp(Math.round(h * 1.6), boothMinimum.w, Math.min(area.w, Math.max(boothMinimum.w, main.w)));
  const x = clamp(main.x + Math.round((main.w - w) / 2), area.x, area.x + area.w - w);
  return { x, y: top, w, h, full: false, open: true };
}

export function boothPlacement(saved: BoothPlacement | null, monitors: Monitor[], mainMonitor: Monitor | null, mainWindow: Rect | null = null): BoothPlacement {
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
  const largest = others.reduce<Monitor | null>((best, monitor) => (!best || size(monitor.area) > size(best.area) ? monitor : best), null);
  const chosen = largest ?? monitors.find(isMain) ?? monitors[0];
  if (!chosen) return { x: 80, y: 80, w: 1280, h: 800, full: false, open: true };
  const { area } = chosen;
  if (mainWindow && contains(area, mainWindow.x + mainWindow.w / 2, mainWindow.y + mainWindow.h / 2)) return onMainMonitor(area, mainWindow);
  return centredIn(area, Math.round(share * area.w), Math.round(share * area.h));
}

// A move or resize of a minimised window says nothing about where the booth belongs.
export const minimisedGeometry = (x: number, w: number, h: number) => w < 100 || h < 100 || x < -10000;
