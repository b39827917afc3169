// The font list of one kind, opened as a menu with a filter field: the default faces, the
// installed families, the library families, the added files, and adding or removing a font.
import type { MenuItem } from "../overlays/menu_state";
import { openMenuAt } from "../overlays/menu_state";
import { prefs } from "../state/prefs";
import { text } from "../texts/text";
import { addFontFile, chooseFont, fontState, isRemovable, kindSetup, removeFont, type FontKind } from "./interface_fonts";

export function fontMenuItems(kind: FontKind): MenuItem[] {
  const setup = kindSetup[kind];
  const current = prefs[setup.pref];
  const busy = fontState.loading !== "";
  const entry = (label: string, choice: string, extra: Partial<Extract<MenuItem, { run: unknown }>> = {}): MenuItem => ({
    label,
    run: () => void chooseFont(kind, choice),
    icon: current === choice ? "check" : undefined,
    disabled: busy,
    ...extra,
  });
  const items: MenuItem[] = [
    { kind: "head", label: text("prefs.font.groupDefault") },
    entry(text("prefs.font.builtIn", { name: setup.shown }), "", { font: `'${setup.builtIn}'` }),
    entry(text("prefs.font.system"), "system", { font: "system-ui" }),
  ];
  const list = fontState.list;
  const installed = (list?.installed ?? []).filter((family) => kind === "text" || family.mono);
  if (installed.length > 0) {
    items.push({ kind: "head", label: text("prefs.font.groupInstalled") });
    for (const family of installed) items.push(entry(family.name, `local:${family.name}`, { font: `"${family.name}"` }));
  }
  const library = (list?.catalogue ?? []).filter((family) => kind === "text" || family.mono);
  if (library.length > 0) {
    items.push({ kind: "head", label: text("prefs.font.groupLibrary") });
    for (const family of library) {
      const choice = `lib:${family.id}`;
      items.push(
        entry(family.name, choice, {
          icon: current === choice ? "check" : family.downloaded ? undefined : "download",
          tip: text(family.downloaded ? "prefs.font.licence" : "prefs.font.toDownload", { licence: family.licence }),
        }),
      );
    }
  }
  const added = list?.added ?? [];
  if (added.length > 0) {
    items.push({ kind: "head", label: text("prefs.font.groupAdded") });
    for (const font of added) items.push(entry(font.name, `file:${font.id}`));
  }
  items.push({ kind: "sep" }, { label: text("prefs.font.add"), run: () => void addFontFile(kind), disabled: busy });
  if (isRemovable(current)) {
    items.push({
      label: text("prefs.font.remove"),
      tip: text("prefs.font.removeHint"),
      run: () => void removeFont(current),
      disabled: busy,
      danger: true,
    });
  }
  return items;
}

export function openFontMenu(anchor: HTMLElement, kind: FontKind): void {
  openMenuAt(anchor, fontMenuItems(kind), { filter: text("prefs.font.filter") });
}
