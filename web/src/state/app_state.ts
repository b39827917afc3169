// The main window's store: the screen and workspace, the recording mode, the status line,
// the banner, the open panel and the running job.
import { reactive, watch } from "vue";
import type { IconName } from "../icons/icons";
import { currentLang, type TextKey, type TextPart } from "../texts/text";
import type { Workspace } from "./prefs";

export type StatusKind = "idle" | "ok" | "err" | "busy" | "play" | "rec";
export type Mode = "idle" | "arming" | "rec" | "saving" | "check" | "rehearse" | "play" | "scene" | "film";
export type Panel = null | "input" | "help" | "prefs" | "palette";

export interface StatusAction {
  label: string;
  icon?: IconName;
  run: () => void;
}
export interface Status {
  kind: StatusKind;
  parts: TextPart[];
  icon: IconName;
  actions: StatusAction[];
}
export interface BannerAction {
  label: TextKey;
  run: () => void;
}
export interface Banner {
  msg: string;
  info: boolean;
  actions: BannerAction[];
}
export interface Job {
  kind: string;
  stage: string;
  done: number | null;
}

export const statusIcons: Record<StatusKind, IconName> = {
  idle: "info",
  ok: "check",
  err: "alert",
  busy: "clock",
  play: "head",
  rec: "rec",
};

export const appState = reactive({
  screen: "library" as "library" | "studio",
  view: "rec" as Workspace,
  S: null as { id: string; title: string; short: string | null } | null,
  lineIx: 0,
  selEnd: null as string | null,
  liveIx: null as number | null,
  selTake: null as string | null,
  mode: "idle" as Mode,
  recMode: "record" as "record" | "free" | "rehearse" | "review",
  cycle: false,
  procBusy: false,
  status: { kind: "idle", parts: [], icon: "info", actions: [] } as Status,
  banner: null as Banner | null,
  mic: { kind: "cta", label: "" } as { kind: "cta" | "ok" | "warn" | "bad"; label: string },
  playing: null as unknown,
  panel: null as Panel,
  prefsTab: "rec",
  job: null as Job | null,
  editingKeys: false,
});

const busyModes = new Set<Mode>(["arming", "rec", "saving", "check", "rehearse"]);
export const takeBusy = (): boolean => busyModes.has(appState.mode);

const samePart = (a: TextPart, b: TextPart) => a.kind === b.kind && a.text === b.text;

// A status or banner text may be given as the function that makes it, so that it follows
// a change of language.
type Parts = TextPart[] | string;
type Made<T> = T | (() => T);
const partsOf = (parts: Parts): TextPart[] => (typeof parts === "string" ? [{ kind: "text", text: parts }] : parts);
const make = <T>(value: Made<T>): T => (typeof value === "function" ? (value as () => T)() : value);

let statusSource: Made<Parts> = [];
let bannerSource: Made<string> = "";

// Replaces the status only when something differs.
export function setStatus(kind: StatusKind, parts: Made<Parts>, icon?: IconName, actions?: StatusAction[]): void {
  const list = partsOf(make(parts));
  const old = appState.status;
  const chosen = icon ?? statusIcons[kind];
  const same =
    old.kind === kind &&
    old.icon === chosen &&
    old.parts.length === list.length &&
    old.parts.every((part, i) => samePart(part, list[i])) &&
    actions === undefined;
  statusSource = parts;
  if (same) return;
  appState.status = { kind, parts: list, icon: chosen, actions: actions ?? [] };
}

export function clearStatus(): void {
  setStatus("idle", []);
}

// A message holds for the place it was given in (the screen, the workspace, its sub-view and
// the open project): leaving the place lets it go, before the new place says what holds there.
export function scopeStatus(place: () => unknown[]): () => void {
  return watch(place, clearStatus, { flush: "sync" });
}

export function showBanner(msg: Made<string>, info = false, actions: BannerAction[] = []): void {
  bannerSource = msg;
  appState.banner = { msg: make(msg), info, actions };
}

watch(currentLang, () => {
  appState.status = { ...appState.status, parts: partsOf(make(statusSource)) };
  if (appState.banner) appState.banner = { ...appState.banner, msg: make(bannerSource) };
});

export function clearBanner(): void {
  appState.banner = null;
}

// A "job" event: a finished job leaves the status bar, except an import, whose screen
// clears it when the import returns.
export function followJob(event: Job): void {
  appState.job = (event.done ?? 0) >= 1 && event.kind !== "import" ? null : { kind: event.kind, stage: event.stage, done: event.done };
}
