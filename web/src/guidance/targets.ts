// The controls the coach points at, found on the page by their "onboard" mark.
import { visibleBox } from "./bubble_place";

// The first element carrying one of the marks, in the marks' order, with a visible area.
export function findTarget(targets: readonly string[], root: ParentNode = document): Element | null {
  for (const target of targets) {
    for (const element of root.querySelectorAll(`[data-onboard="${CSS.escape(target)}"]`)) if (visibleBox(element)) return element;
  }
  return null;
}

export const revealTarget = (target: Element): void => target.scrollIntoView({ block: "nearest", inline: "nearest" });
