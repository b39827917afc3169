// The frame's own keyboard commands.
import { setAction } from "../keys/command_table";
import { appState, takeBusy } from "../state/app_state";
import { switchWorkspace } from "../state/workspace";
import { openPrefs } from "../views/prefs/prefs_sheet";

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

