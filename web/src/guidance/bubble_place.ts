// Where the coach's bubble stands: the target's visible rectangle (its box cut by every
// ancestor that clips its overflow) and the bubble below or above it, inside the window.

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface Placement {
  left: number;
  top: number;
  below: boolean;
  // The arrow's offset from the bubble's left edge.
  arrow: number;
}

const GROW = 3;
const GAP = 12;
const MARGIN = 8;
const ARROW_END = 16;
// Thinner than this in either direction counts as not visible.
const LEAST = 2;

// The box cut by each clipping box in turn; null when too little of it is left.
export function cutBox(box: Box, clips: readonly Box[]): Box | null {
  // Copied field by field: a DOMRect's sides are getters, which a spread leaves behind.
  let cut = { left: box.left, top: box.top, right: box.right, bottom: box.bottom };
  for (const clip of clips) {
    cut = { left: Math.max(cut.left, clip.left), top: Math.max(cut.top, clip.top), right: Math.min(cut.right, clip.right), bottom: Math.min(cut.bottom, clip.bottom) };
  }
  return cut.right - cut.left < LEAST || cut.bottom - cut.top < LEAST ? null : cut;
}

const clipsOverflow = (style: CSSStyleDeclaration) => [style.overflow, style.overflowX, style.overflowY].some((value) => value !== "" && value !== "visible");

// The element's visible rectangle on the page, or null when it shows too little.
export function visibleBox(element: Element): Box | null {
  const clips: Box[] = [];
  for (let up = element.parentElement; up; up = up.parentElement) {
    if (up === document.body || up === document.documentElement) break;
    if (clipsOverflow(getComputedStyle(up))) clips.push(up.getBoundingClientRect());
  }
  return cutBox(element.getBoundingClientRect(), clips);
}

// A window narrower than the bubble keeps its start edge in view.
const clamp = (value: number, low: number, high: number) => Math.max(low, Math.min(value, high));

// Below the target when it fits there or does not fit above; centred on it, kept 8 px inside
// the window, the arrow at the target's centre but 16 px from the bubble's ends.
export function placeBubble(target: Box, bubble: { width: number; height: number }, view: { width: number; height: number }): Placement {
  const anchor = { left: target.left - GROW, top: target.top - GROW, right: target.right + GROW, bottom: target.bottom + GROW };
  const fitsBelow = anchor.bottom + GAP + bubble.height <= view.height - MARGIN;
  const fitsAbove = anchor.top - GAP - bubble.height >= MARGIN;
  const below = fitsBelow || !fitsAbove;
  const centre = (anchor.left + anchor.right) / 2;
  const left = clamp(centre - bubble.width / 2, MARGIN, view.width - MARGIN - bubble.width);
  const top = clamp(below ? anchor.bottom + GAP : anchor.top - GAP - bubble.height, MARGIN, view.height - MARGIN - bubble.height);
  const arrow = clamp(centre - left, ARROW_END, bubble.width - ARROW_END);
  return { left, top, below, arrow };
}
