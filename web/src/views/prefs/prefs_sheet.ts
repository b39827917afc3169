// The settings sheet's tabs, how it opens, and the pure rules its pages show.
import type { ModelPack } from "../../bridge/command_records";
import { appState } from "../../state/app_state";
import { beatSeconds } from "../../state/count_in";
import { prefs, savePrefs, type Prefs } from "../../state/prefs";
import { formatNumber, text } from "../../texts/text";

export type { ModelPack };

export const prefsTabs = ["rec", "free", "guide", "qc", "ui", "models", "privacy", "update"] as const;
export type PrefsTab = (typeof prefsTabs)[number];

// The Privacy tab exists only in a build with telemetry.
export const shownTabs = (telemetry: boolean): PrefsTab[] => prefsTabs.filter((tab) => telemetry || tab !== "privacy");

// The tab the list's arrow, Home and End keys move to; null for any other key.
export function tabAfterKey(tabs: readonly PrefsTab[], current: PrefsTab, key: string): PrefsTab | null {
  const at = Math.max(0, tabs.indexOf(current));
  switch (key) {
    case "ArrowDown":
      return tabs[(at + 1) % tabs.length];
    case "ArrowUp":
      return tabs[(at - 1 + tabs.length) % tabs.length];
    case "Home":
      return tabs[0];
    case "End":
      return tabs[tabs.length - 1];
    default:
      return null;
  }
}

// The settings button and its shortcut toggle the sheet; other screens open a given tab.
export function openPrefs(tab?: PrefsTab, toggle = false): void {
  if (tab) appState.prefsTab = tab;
  appState.panel = toggle && appState.panel === "prefs" ? null : "prefs";
}

// "{n} GB" with one decimal from 1,000,000,000 bytes up, else whole megabytes (at least 1).
export function sizeParts(bytes: number): { unit: "gb" | "mb"; n: number } {
  if (bytes >= 1e9) return { unit: "gb", n: Math.round(bytes / 1e8) / 10 };
  return { unit: "mb", n: Math.max(1, Math.round(bytes / 1e6)) };
}

// "Download all" takes every pack but the fast separation one that misses files, and only
// shows when more than one does.
export function downloadAllPacks(packs: readonly ModelPack[]): ModelPack[] {
  const wanted = packs.filter((pack) => pack.id !== "demo" && pack.id !== "separate" && pack.missing > 0);
  return wanted.length > 1 ? wanted : [];
}

// Every change applies and is stored at once.
export function setPref<Key extends keyof Prefs>(key: Key, value: Prefs[Key]): void {
  prefs[key] = value;
  savePrefs();
}

export const seconds = (s: number) => text("common.seconds", { s: formatNumber(s) });
export const choicesInSeconds = (values: number[]) => values.map((value) => ({ value, label: seconds(value) }));
export const signedDb = (db: number) => `${db > 0 ? "+" : ""}${formatNumber(Math.round(db))} dB`;

// "Count-in {pre} s, a beep every {beat} s" with the values a pass would use.
export const countInHelp = (pre: number, beat = beatSeconds(), key: "prefs.beatStep" | "transport.countdown" = "prefs.beatStep") =>
  text(key, { pre: formatNumber(pre, 1), beat: formatNumber(beat, 2) });

// The choices a pass offers, in the settings sheet and in the transport's pass options.
export const passChoices = () => ({
  preroll: choicesInSeconds([2, 3, 4, 6]),
  beat: [
    { value: 0.625, label: seconds(0.63) },
    { value: 0, label: text("transport.frames", { n: 20 }) },
    { value: 1, label: seconds(1) },
  ],
  postroll: choicesInSeconds([0.6, 1.2, 2]),
  punchBack: choicesInSeconds([1, 2, 3, 5]),
  cycleGap: choicesInSeconds([1, 1.5, 3]),
});
