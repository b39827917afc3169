// Scale, scroll and zoom of the timeline: pixels per second over the film's length.
import { HEADER_W, MAX_SCALE } from "./geometry";

export interface View {
  width: number; // the canvas width in CSS pixels
  dur: number;
  zoom: number; // 0: the whole length
  scroll: number; // seconds at the lanes' left edge
}

export const laneWidth = (view: View) => Math.max(1, view.width - HEADER_W);
export const fitScale = (view: View) => laneWidth(view) / Math.max(view.dur, 1e-6);
export const scaleOf = (view: View) => (view.zoom > 0 ? Math.max(view.zoom, fitScale(view)) : fitScale(view));
export const visibleSeconds = (view: View) => laneWidth(view) / scaleOf(view);

export function clampScroll(view: View, scroll: number): number {
  return Math.min(Math.max(0, scroll), Math.max(0, view.dur - visibleSeconds(view)));
}

export const xOf = (view: View, t: number) => HEADER_W + (t - view.scroll) * scaleOf(view);
export const timeAt = (view: View, x: number) => view.scroll + (x - HEADER_W) / scaleOf(view);

// A new scale that keeps time `t` under `x`; a scale within 0.1 % of the fit becomes zoom 0.
export function zoomAround(view: View, scale: number, t: number, x: number): { zoom: number; scroll: number } {
  const fit = fitScale(view);
  const clamped = Math.min(Math.max(scale, fit), Math.max(fit, MAX_SCALE));
  if (Math.abs(clamped - fit) <= fit * 0.001) return { zoom: 0, scroll: 0 };
  const next = { ...view, zoom: clamped };
  return { zoom: clamped, scroll: clampScroll(next, t - (x - HEADER_W) / clamped) };
}

// Zooming by a factor keeps the playhead under its own position (or at the view's left edge
// when it is outside the view).
export function zoomBy(view: View, factor: number, now: number): { zoom: number; scroll: number } {
  const x = Math.min(Math.max(xOf(view, now), HEADER_W), view.width);
  return zoomAround(view, scaleOf(view) * factor, timeAt(view, x), x);
}

// The span max(0.5, b − a) in 1/1.3 of the width, starting 15 % of the span before a.
export function zoomTo(view: View, a: number, b: number): { zoom: number; scroll: number } {
  const span = Math.max(0.5, b - a);
  const zoomed = zoomAround(view, laneWidth(view) / (span * 1.3), 0, HEADER_W);
  if (zoomed.zoom === 0) return zoomed;
  return { zoom: zoomed.zoom, scroll: clampScroll({ ...view, zoom: zoomed.zoom }, a - 0.15 * span) };
}

// While zoomed, a playhead beyond 92 % of the view or before its start brings the view to
// it, at 10 %; answers the new scroll or null.
export function followPlayhead(view: View, now: number): number | null {
  if (view.zoom <= 0) return null;
  const seen = visibleSeconds(view);
  const offset = now - view.scroll;
  if (offset >= 0 && offset <= 0.92 * seen) return null;
  const scroll = clampScroll(view, now - 0.1 * seen);
  return scroll === view.scroll ? null : scroll;
}

// Ctrl+wheel: e^(−0.0015 × delta) around the pointer.
export const wheelFactor = (delta: number) => Math.exp(-0.0015 * delta);
