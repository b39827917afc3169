// Everything the guidance reaches outside itself, handed in by the window's wiring so that
// the rules run the same against the real frame and against stand-ins.
import type { appState } from "../state/app_state";
import type { prefs } from "../state/prefs";
import type { Workspace } from "../state/prefs";

export interface GuidanceHosts {
  prefs: Pick<typeof prefs, "level" | "tipsAtStart" | "tipAt" | "used" | "steps">;
  save(): void;
  app: Pick<typeof appState, "screen" | "view" | "panel">;
  // The studio screen shows a project.
  studio(): boolean;
  takeBusy(): boolean;
  // The Sound workspace's side: the voice chain or the mix.
  soundSide(): "voice" | "mix";
  // The first level choice's own rule (the checklist switched on for a first "new").
  chooseLevel(level: "new" | "pro"): void;
  switchWorkspace(to: Workspace): void;
  showSound(side: "voice" | "mix", bed: boolean): void;
  openInput(): void;
  openPalette(): void;
  openKeys(): void;
  // The first element carrying one of the marks, in their order, that shows; null for none.
  findTarget(targets: readonly string[]): Element | null;
  // Scrolls the target into view at its nearest edge.
  reveal(target: Element): void;
  setTimer(run: () => void, ms: number): number;
  clearTimer(id: number): void;
}
