// Switching the workspace, and the frame's own keyboard commands.
import { setAction } from "../keys/command_table";
import { appState, setStatus, takeBusy } from "../state/app_state";
import { prefs, savePrefs, type Workspace } from "../state/prefs";
import { openPrefs } from "../views/prefs/prefs_sheet";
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

const togglePanel = (panel: "help" | "palette") => {
  appState.panel = appState.panel === panel ? null : panel;
};

export function registerFrameCommands(undo: { undo: () => void; redo: () => void; can: () => boolean; canRedo: () => boolean }): void {
  setAction("app.palette", { run: () => togglePanel("palette") });
  setAction("app.undo", { run: undo.undo, when: () => undo.can() && !takeBusy() });
  setAction("app.redo", { run: undo.redo, when: () => undo.canRedo() && !takeBusy() });
  for (const view of ["markup", "rec", "fx", "out"] as const) setAction(`view.${view}`, { run: () => switchWorkspace(view) });
  setAction("app.help", {
    run: () => {
      appState.editingKeys = false;
      togglePanel("help");
    },
  });
  setAction("app.keys", {
    run: () => {
      appState.editingKeys = true;
      appState.panel = "help";
    },
  });
  setAction("app.prefs", { run: () => openPrefs(undefined, true) });
}

