// The user's preferences: one record in web storage that every screen reads and writes.
import { reactive } from "vue";

export const prefsStorageKey = "dubdesk.prefs.v2";

export interface InputChoice {
  id: string;
  label: string;
  channel: number;
  manual: boolean;
}
export interface BoothPlacement {
  x: number;
  y: number;
  w: number;
  h: number;
  full: boolean;
  open: boolean;
}
export interface LayoutSlot {
  name: string;
  layout: Record<string, Record<string, number>>;
  booth: BoothPlacement | null;
}
export interface Person {
  name: string;
  input: InputChoice | null;
  output: string;
  sceneOutput: string;
  fBed: number;
  guideDb: number;
  beepDb: number;
}

export const defaultPrefs = () => ({
  withPicture: true,
  beeps: true,
  preroll: 3,
  beat: 0.625,
  postroll: 1.2,
  cycleGap: 1.5,
  punchBack: 2,
  keepRolling: false,
  freeFollow: false,
  freePreroll: 0,
  freeBeeps: false,
  freeFill: "auto" as "auto" | "now" | "idle" | "button" | "off",
  autoPlay: false,
  autoAdvance: true,
  guide: true,
  guideDb: -6,
  guideOwn: false,
  guideAi: false,
  guideRef: true,
  noVoices: false,
  noMusic: false,
  fSource: "processed",
  fAi: true,
  fVoice: 0,
  fBed: 1,
  beepDb: -13,
  qcFloor: -55,
  qcSnr: 30,
  latency: 0,
  input: null as InputChoice | null,
  output: "",
  sceneOutput: "",
  latencies: {} as Record<string, number>,
  checked: "",
  people: [] as Person[],
  person: "",
  author: "",
  startLat: 70,
  view: "rec" as Workspace,
  exportProfile: "stream",
  exportFormat: "mp4" as "mp4" | "wav" | "mp3",
  exportPackage: { template: null as string | null, changed: false, raw: false, lines: false, trim: false },
  zoom: {} as Partial<Record<"markup" | "rec" | "mix", number>>,
  prompt: 1,
  layout: {} as Record<string, Record<string, number>>,
  slots: [null, null, null] as (LayoutSlot | null)[],
  booth: null as BoothPlacement | null,
  keys: {} as Record<string, string[]>,
  fontText: "",
  fontFigures: "",
  level: "" as "" | "new" | "pro",
  tipsAtStart: true,
  tipAt: "",
  used: [] as string[],
  steps: { on: false, hidden: false, done: [] as string[] },
});

export type Workspace = "markup" | "rec" | "fx" | "out";
export type Prefs = ReturnType<typeof defaultPrefs>;

// The empty text and "system" stay; a sourced name is one line of at most 160 characters
// that cannot break out of a CSS font-family value.
export function validFontChoice(value: unknown): string {
  if (value === "" || value === "system") return value;
  if (typeof value !== "string" || value.length > 160) return "";
  // eslint-disable-next-line no-control-regex
  if (/[\u0000-\u001f"\\]/.test(value)) return "";
  return /^(local|lib|file):./s.test(value) ? value : "";
}

// The record from its stored text: keys outside the defaults dropped, a stored nested record
// replacing the default as a whole, malformed text giving the defaults.
export function parsePrefs(stored: string | null): Prefs {
  const fresh = defaultPrefs();
  let parsed: unknown;
  try {
    parsed = JSON.parse(stored ?? "{}");
  } catch {
    return fresh;
  }
  if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed)) return fresh;
  const record = fresh as Record<string, unknown>;
  for (const [key, value] of Object.entries(parsed)) if (key in fresh) record[key] = value;
  fresh.fontText = validFontChoice(fresh.fontText);
  fresh.fontFigures = validFontChoice(fresh.fontFigures);
  return fresh;
}

function readStored(): string | null {
  try {
    return localStorage.getItem(prefsStorageKey);
  } catch {
    return null;
  }
}

export const prefs = reactive(parsePrefs(readStored())) as Prefs;

// Loads the stored record again over the one in memory.
export function loadPrefs(): void {
  Object.assign(prefs, parsePrefs(readStored()));
}

// A storage failure is silent: the record in memory stays in force for the run.
export function savePrefs(): void {
  try {
    localStorage.setItem(prefsStorageKey, JSON.stringify(prefs));
  } catch {
    // kept in memory only
  }
}
