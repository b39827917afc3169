// Where the tooltip and the context menu go inside the window.
export interface Anchor {
  l: number;
  r: number;
  t: number;
  b: number;
}
export interface Size {
  w: number;
  h: number;
}

const gap = 6;
const edge = 8;

// Below the anchor when it fits there or fits above neither; kept 8 px inside the window.
export function placeTip(anchor: Anchor, tip: Size, view: Size): { left: number; top: number; below: boolean } {
  const below = anchor.b + gap + tip.h <= view.h - edge || anchor.t - gap - tip.h < edge;
  let left = (anchor.l + anchor.r) / 2 - tip.w / 2;
  left = Math.max(left, edge);
  left = Math.min(left, view.w - edge - tip.w);
  let top = below ? Math.min(anchor.b + gap, view.h - edge - tip.h) : anchor.t - gap - tip.h;
  top = Math.max(top, edge);
  return { left: Math.round(left), top: Math.round(top), below };
}

// The menu box moved to keep 4 px from every edge.
export function placeMenu(x: number, y: number, box: Size, view: Size): { left: number; top: number } {
  return {
    left: Math.max(4, Math.min(x, view.w - box.w - 4)),
    top: Math.max(4, Math.min(y, view.h - box.h - 4)),
  };
}
