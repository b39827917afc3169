// Switching the workspace, and what leaving one must stop.
import { appState, setStatus, takeBusy } from "./app_state";
import { prefs, savePrefs, type Workspace } from "./prefs";
import { keyPart, richText, text } from "../texts/text";

export function stopFirstStatus(): void {
  setStatus("err", () => richText("record.stopFirst", { space: keyPart(text("keys.space")), esc: keyPart(text("keys.esc")) }));
}

// What leaving a workspace must stop (playback, the picture, the Sound players); the
// screens register it.
const leaving: ((to: Workspace) => void)[] = [];
export const onLeaveWorkspace = (stop: (to: Workspace) => void) => leaving.push(stop);

export function switchWorkspace(to: Workspace): void {
  if (appState.view === to) return;
  if (takeBusy()) return stopFirstStatus();
  for (const stop of leaving) stop(to);
  appState.view = to;
  prefs.view = to;
  savePrefs();
}

