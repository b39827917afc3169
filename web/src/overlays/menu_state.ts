// The one context menu of a window: its entries and where it opens. Closing it gives the
// focus back to the element that had it.
import { shallowReactive } from "vue";
import type { IconName } from "../icons/icons";

export type MenuItem =
  | { kind: "sep" }
  | { kind: "head"; label: string }
  | {
      kind?: "item";
      label: string;
      run: () => void;
      icon?: IconName;
      key?: string;
      tip?: string;
      font?: string;
      disabled?: boolean;
      danger?: boolean;
    };

export interface MenuOptions {
  w?: number; // the least width, usually the anchor's
  filter?: string; // the filter field's placeholder; menus without it use type-ahead
}

export const menuState = shallowReactive({
  on: false,
  items: [] as MenuItem[],
  x: 0,
  y: 0,
  w: 0,
  filter: "",
});

let returnFocus: HTMLElement | null = null;

export function openMenu(items: MenuItem[], x: number, y: number, options: MenuOptions = {}): void {
  if (!menuState.on) returnFocus = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  Object.assign(menuState, { on: true, items, x, y, w: options.w ?? 0, filter: options.filter ?? "" });
}

// Opens the menu under an element, as wide as it at least.
export function openMenuAt(anchor: HTMLElement, items: MenuItem[], options: MenuOptions = {}): void {
  const rect = anchor.getBoundingClientRect();
  openMenu(items, rect.left, rect.bottom + 4, { w: rect.width, ...options });
}

export function closeMenu(): void {
  if (!menuState.on) return;
  Object.assign(menuState, { on: false, items: [] });
  const target = returnFocus;
  returnFocus = null;
  if (target?.isConnected) target.focus();
}
