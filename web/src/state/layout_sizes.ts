// Pane sizes of each view, kept in the layout preference when a drag ends; none stored
// means the view's default.
import { prefs, savePrefs } from "./prefs";

export const storedSize = (view: string, name: string): number | undefined => prefs.layout[view]?.[name];

export function storeLayoutSize(view: string, name: string, value: number | null): void {
  const sizes = { ...(prefs.layout[view] ?? {}) };
  if (value === null) delete sizes[name];
  else sizes[name] = value;
  prefs.layout = { ...prefs.layout, [view]: sizes };
  savePrefs();
}
