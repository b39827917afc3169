// The interface fonts of the main window: a text font and a figures font, each the built-in
// face, the system's interface font, an installed family, a downloaded library family or an
// added file. A choice becomes registered font faces whose metrics centre the capitals in the
// line box, and a font stack in the page's style variable of its kind.
import { reactive } from "vue";
import type { CatalogueFamily, FontList, InstalledFace, InstalledFamily } from "../bridge/command_records";
import { api } from "../bridge/api";
import { errorText } from "../bridge/errors";
import { onFontDownload } from "../bridge/events";
import { ask } from "../overlays/confirm";
import { prefs, savePrefs } from "../state/prefs";
import { text } from "../texts/text";

export type FontKind = "text" | "figures";
export const fontKinds: readonly FontKind[] = ["text", "figures"];

interface KindSetup {
  pref: "fontText" | "fontFigures";
  builtIn: string; // the embedded face's family and the name shown for it
  shown: string;
  registered: string;
  variable: string;
  line: number; // the line box, in percent of the em
  fallback: string;
}

export const kindSetup: Record<FontKind, KindSetup> = {
  text: {
    pref: "fontText",
    builtIn: "Dubdesk Text",
    shown: "Inter",
    registered: "StudioText",
    variable: "--text-font",
    line: 100,
    fallback: "'Dubdesk Text', 'Segoe UI Variable Text', 'Segoe UI', -apple-system, system-ui, sans-serif",
  },
  figures: {
    pref: "fontFigures",
    builtIn: "Dubdesk Mono",
    shown: "Plex",
    registered: "StudioFigures",
    variable: "--mono-font",
    line: 130,
    fallback: "'Dubdesk Mono', 'Cascadia Mono', ui-monospace, Menlo, Consolas, monospace",
  },
};

const subsetRanges: Record<string, string> = {
  latin:
    "U+0000-00FF, U+0131, U+0152-0153, U+02BB-02BC, U+02C6, U+02DA, U+02DC, U+0304, U+0308, U+0329, U+2000-206F, U+20AC, U+2122, U+2191, U+2193, U+2212, U+2215, U+FEFF, U+FFFD",
  cyrillic: "U+0301, U+0400-045F, U+0490-0491, U+04B0-04B1, U+2116",
};

export const fontState = reactive({
  list: null as FontList | null,
  loading: "",
  done: 0,
  error: "",
  stack: { text: kindSetup.text.fallback, figures: kindSetup.figures.fallback } as Record<FontKind, string>,
  version: 0,
});

const loaded: Record<FontKind, FontFace[]> = { text: [], figures: [] };
const bytesCache = new Map<string, Promise<ArrayBuffer>>();

function cached(key: string, read: () => Promise<unknown>): Promise<ArrayBuffer> {
  let bytes = bytesCache.get(key);
  if (!bytes) {
    bytes = read().then((answer) => answer as ArrayBuffer);
    bytes.catch(() => bytesCache.delete(key));
    bytesCache.set(key, bytes);
  }
  return bytes;
}

// A cap ratio as the face metrics use it: a finite value above 0 clamped to 0.3..1, else 0.7.
export function usableCap(cap: number | null | undefined): number {
  return typeof cap === "number" && Number.isFinite(cap) && cap > 0 ? Math.min(1, Math.max(0.3, cap)) : 0.7;
}

// Ascent and descent that stand the capitals in the middle of a line box of `line` percent.
export function faceMetrics(cap: number, line: number): FontFaceDescriptors {
  const round = (value: number) => `${Math.round(value * 10) / 10}%`;
  const c = 100 * usableCap(cap);
  return { ascentOverride: round((line + c) / 2), descentOverride: round((line - c) / 2), lineGapOverride: "0%" };
}

// Quoted for a font source or family list; names passed the font-name rule, so they hold no quotes.
const quoted = (name: string) => `"${name}"`;

// The face's full and PostScript names, then the family name: this web view finds local fonts
// by family only (and picks the face by the weight asked for).
function localSources(face: InstalledFace, family: string): string {
  const names = [...new Set([face.full, face.postscript, family].filter((name) => name !== ""))];
  return names.map((name) => `local(${quoted(name)})`).join(", ");
}

function installedFaces(family: InstalledFamily, kind: FontKind): FontFace[] {
  const { registered, line } = kindSetup[kind];
  const metrics = faceMetrics(family.cap, line);
  const faces = [
    new FontFace(registered, localSources(family.regular, family.name), {
      ...metrics,
      weight: family.variable && !family.bold ? "100 900" : "400",
    }),
  ];
  if (family.bold) faces.push(new FontFace(registered, localSources(family.bold, family.name), { ...metrics, weight: "600 800" }));
  return faces;
}

// The capital height of bytes drawn as a probe face, over the em; 0.7 when it cannot tell.
export async function measureCap(bytes: ArrayBuffer): Promise<number> {
  const probe = new FontFace("StudioProbe", bytes);
  try {
    await probe.load();
    document.fonts.add(probe);
    const context = document.createElement("canvas").getContext("2d");
    if (!context) return 0.7;
    context.font = "100px StudioProbe";
    const ratio = context.measureText("H").actualBoundingBoxAscent / 100;
    return ratio > 0.3 && ratio < 1 ? ratio : 0.7;
  } catch {
    return 0.7;
  } finally {
    document.fonts.delete(probe);
  }
}

interface Resolved {
  lead: string;
  faces: FontFace[];
}

async function libraryFaces(family: CatalogueFamily, kind: FontKind): Promise<FontFace[]> {
  const downloaded = family.downloaded;
  if (!downloaded) return [];
  const metrics = faceMetrics(downloaded.cap, kindSetup[kind].line);
  return Promise.all(
    downloaded.faces.map(async (face) => {
      const bytes = await cached(`lib:${family.id}/${face.file}`, () => api.catalogueFile(family.id, face.file));
      return new FontFace(kindSetup[kind].registered, bytes, {
        ...metrics,
        weight: String(face.weight),
        unicodeRange: subsetRanges[face.subset],
      });
    }),
  );
}

// The faces and the lead family of a choice; null when it resolves to nothing.
async function resolveChoice(kind: FontKind, choice: string): Promise<Resolved | null> {
  const list = fontState.list;
  if (choice === "" || !list) return null;
  const { registered, line } = kindSetup[kind];
  if (choice === "system") {
    if (!list.system) return { lead: "system-ui, -apple-system", faces: [] };
    return { lead: `${registered}, system-ui, -apple-system`, faces: installedFaces(list.system, kind) };
  }
  const [source, rest] = [choice.slice(0, choice.indexOf(":")), choice.slice(choice.indexOf(":") + 1)];
  if (source === "local") {
    const family = list.installed.find((entry) => entry.name === rest);
    return family ? { lead: registered, faces: installedFaces(family, kind) } : null;
  }
  if (source === "lib") {
    const family = list.catalogue.find((entry) => entry.id === rest);
    if (!family?.downloaded) return null;
    return { lead: registered, faces: await libraryFaces(family, kind) };
  }
  if (source === "file") {
    const font = list.added.find((entry) => entry.id === rest);
    if (!font) return null;
    const bytes = await cached(choice, () => api.fontFile(font.id));
    const cap = font.cap ?? (await measureCap(bytes));
    const face = new FontFace(registered, bytes, { ...faceMetrics(cap, line), weight: font.variable ? "100 900" : "400" });
    return { lead: registered, faces: [face] };
  }
  return null;
}

async function applyKind(kind: FontKind): Promise<void> {
  const setup = kindSetup[kind];
  let resolved: Resolved | null = null;
  try {
    resolved = await resolveChoice(kind, prefs[setup.pref]);
    if (resolved) await Promise.all(resolved.faces.map((face) => face.load()));
  } catch {
    resolved = null;
  }
  for (const face of loaded[kind]) document.fonts.delete(face);
  loaded[kind] = resolved?.faces ?? [];
  for (const face of loaded[kind]) document.fonts.add(face);
  fontState.stack[kind] = resolved ? `${resolved.lead}, ${setup.fallback}` : setup.fallback;
  const style = document.documentElement.style;
  if (loaded[kind].length > 0) style.setProperty(setup.variable, fontState.stack[kind]);
  else style.removeProperty(setup.variable);
}

// How far the capitals of the text font sit from the middle of its line box, in em.
async function measureCapDrop(): Promise<void> {
  const style = document.documentElement.style;
  try {
    const stack = style.getPropertyValue(kindSetup.text.variable) || kindSetup.text.fallback;
    await document.fonts.load(`100px ${stack}`, "HНп");
    const context = document.createElement("canvas").getContext("2d");
    if (!context) throw new Error("no canvas");
    context.font = `100px ${stack}`;
    const metrics = context.measureText("H");
    const [a, d, c] = [metrics.fontBoundingBoxAscent / 100, metrics.fontBoundingBoxDescent / 100, metrics.actualBoundingBoxAscent / 100];
    let drop = 0;
    if ([a, d, c].every(Number.isFinite) && a > 0 && c > 0) drop = Math.min(0.25, Math.max(-0.25, (a - d - c) / 2));
    style.setProperty("--cap-drop", String(Math.round(drop * 1000) / 1000));
  } catch {
    style.removeProperty("--cap-drop");
  }
}

let queue: Promise<void> = Promise.resolve();

// Rebuilds both kinds; applications run one at a time, in the order asked.
export function applyFonts(): Promise<void> {
  queue = queue.then(async () => {
    for (const kind of fontKinds) await applyKind(kind);
    fontState.version += 1;
    await measureCapDrop();
  });
  return queue;
}

export async function loadFontList(): Promise<void> {
  try {
    fontState.list = await api.fonts();
  } catch {
    fontState.list = null;
  }
  await applyFonts();
}

export async function chooseFont(kind: FontKind, choice: string): Promise<void> {
  if (choice.startsWith("lib:")) {
    const family = fontState.list?.catalogue.find((entry) => entry.id === choice.slice(4));
    if (family && !family.downloaded) {
      if (fontState.loading) return;
      fontState.loading = family.id;
      fontState.done = 0;
      const endProgress = onFontDownload(({ id, done }) => {
        if (id === fontState.loading) fontState.done = done;
      });
      try {
        family.downloaded = await api.downloadFont(family.id);
      } catch (failure) {
        fontState.error = errorText(failure);
        return;
      } finally {
        endProgress();
        fontState.loading = "";
      }
    }
  }
  fontState.error = "";
  prefs[kindSetup[kind].pref] = choice;
  savePrefs();
  await applyFonts();
}

export async function addFontFile(kind: FontKind): Promise<void> {
  try {
    const font = await api.addFont();
    if (!font) return;
    const list = fontState.list;
    if (list && !list.added.some((entry) => entry.id === font.id)) {
      list.added.push(font);
      list.added.sort((a, b) => a.name.localeCompare(b.name));
    }
    await chooseFont(kind, `file:${font.id}`);
  } catch (failure) {
    fontState.error = errorText(failure);
  }
}

export const isRemovable = (choice: string) => choice.startsWith("file:") || choice.startsWith("lib:");

export function choiceName(choice: string): string {
  const list = fontState.list;
  const rest = choice.slice(choice.indexOf(":") + 1);
  if (choice.startsWith("file:")) return list?.added.find((font) => font.id === rest)?.name ?? rest;
  if (choice.startsWith("lib:")) return list?.catalogue.find((family) => family.id === rest)?.name ?? rest;
  return rest;
}

export async function removeFont(choice: string): Promise<void> {
  if (!isRemovable(choice)) return;
  const agreed = await ask({
    title: text("confirm.font", { name: choiceName(choice) }),
    body: text("confirm.fontBody"),
    ok: text("confirm.delete"),
  });
  if (!agreed) return;
  const rest = choice.slice(choice.indexOf(":") + 1);
  try {
    if (choice.startsWith("file:")) {
      await api.removeFont(rest);
      if (fontState.list) fontState.list.added = fontState.list.added.filter((font) => font.id !== rest);
    } else {
      await api.forgetFont(rest);
      const family = fontState.list?.catalogue.find((entry) => entry.id === rest);
      if (family) family.downloaded = null;
    }
  } catch (failure) {
    fontState.error = errorText(failure);
    return;
  }
  for (const key of [...bytesCache.keys()]) {
    if (key === choice || key.startsWith(`${choice}/`)) bytesCache.delete(key);
  }
  for (const kind of fontKinds) if (prefs[kindSetup[kind].pref] === choice) prefs[kindSetup[kind].pref] = "";
  fontState.error = "";
  savePrefs();
  await applyFonts();
}

// A canvas font text in the text or figures stack: weight (left out when 400), size, stack.
export function canvasFont(kind: FontKind, px: number, weight = 400): string {
  return `${weight === 400 ? "" : `${weight} `}${px}px ${fontState.stack[kind]}`;
}
