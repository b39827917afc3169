// What the cue overlays show at a film position of a recording pass, and writing that onto
// the screen's elements every display frame, outside the framework's rendering.

export interface PassTiming {
  ws: number; // the window's start in film seconds: the actor speaks here
  len: number; // the window's length in seconds
  beat: number; // the count-in beeps' interval in seconds
  pre: number; // the pre-roll in seconds
  beeps: boolean;
  leader: boolean; // the pass starts before the film's first frame with picture
}

export interface CueVisual {
  lead: boolean;
  sweep: number;
  leadNum: string;
  count: string | null;
  streamer: number | null;
  streamEnd: number | null;
  flash: number;
  win: number | null;
  inWin: boolean;
  late: boolean;
}

const clamp01 = (x: number) => Math.min(1, Math.max(0, x));

export function cueVisual(pass: PassTiming, t: number, paused: boolean): CueVisual {
  const r = t - pass.ws;
  const toGo = Math.ceil(-r / pass.beat - 1e-9);
  const lead = pass.leader && t < 0 && paused;
  const countIn = 3 * pass.beat;
  return {
    lead,
    sweep: pass.pre > 0 ? clamp01(1 + r / pass.pre) : 1,
    leadNum: toGo <= 3 ? String(toGo) : "•",
    count: !lead && r < 0 && toGo <= 3 && pass.beeps ? String(toGo) : null,
    streamer: r >= -countIn && r < 0 ? (r + countIn) / countIn : null,
    streamEnd: r >= 0 && r < pass.len ? r / pass.len : null,
    flash: r >= 0 && r < 0.25 ? 1 - r / 0.25 : 0,
    win: r >= 0 ? Math.min(1, r / pass.len) : null,
    inWin: r >= 0 && r <= pass.len,
    late: r > pass.len,
  };
}

export interface ScreenElements {
  screenRec: HTMLElement;
  leader: HTMLElement;
  leaderNum: HTMLElement;
  streamer: HTMLElement;
  streamEnd: HTMLElement;
  flash: HTMLElement;
  count: HTMLElement;
  takeNum: HTMLElement;
  winbar: HTMLElement;
}

function setText(el: HTMLElement, value: string): void {
  if (el.textContent !== value) el.textContent = value;
}

function placeStreamer(el: HTMLElement, value: number | null): void {
  el.style.opacity = value === null ? "0" : "1";
  el.style.transform = value === null ? "" : `translateX(${value * 100}cqw)`;
}

// Writes the visual onto the elements; none clears every cue.
export function applyCueVisual(els: ScreenElements, visual: CueVisual | null): void {
  els.leader.classList.toggle("on", visual?.lead ?? false);
  if (visual) {
    els.leader.style.setProperty("--sweep", String(visual.sweep));
    setText(els.leaderNum, visual.leadNum);
  }
  els.count.classList.toggle("on", visual?.count != null);
  if (visual?.count != null) setText(els.count, visual.count);
  placeStreamer(els.streamer, visual?.streamer ?? null);
  placeStreamer(els.streamEnd, visual?.streamEnd ?? null);
  els.flash.style.opacity = String(visual?.flash ?? 0);
  els.winbar.classList.toggle("on", visual?.win != null);
  els.winbar.classList.toggle("late", visual?.late ?? false);
  const inner = els.winbar.firstElementChild as HTMLElement | null;
  if (inner) inner.style.transform = `scaleX(${visual?.win ?? 0})`;
}
