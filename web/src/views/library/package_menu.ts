// The library's package menu: a film package and the roles to record. A build without an
// entry's native side says so once, in words a user can read, and keeps that entry disabled.
import { reactive } from "vue";
import { api } from "../../bridge/api";
import { errorText, isCancelled, isUnavailable } from "../../bridge/errors";
import type { MenuItem } from "../../overlays/menu_state";
import { appState, setStatus, showBanner } from "../../state/app_state";
import { openProject, store } from "../../state/project/project_store";
import { uncutLines } from "../../exchange/matching";
import { text, type TextKey } from "../../texts/text";
import { refreshLibrary } from "./library_state";

// Commands whose native side answered that this build lacks it.
const missingSides = reactive(new Set<string>());

async function runPackage(command: string, call: () => Promise<unknown>, failedKey: TextKey): Promise<void> {
  try {
    const answer = (await call()) as string | { id: string } | null;
    if (answer === null) return;
    await refreshLibrary();
    if (!(await openProject(typeof answer === "string" ? answer : answer.id))) return;
    const from = store.project?.exchange;
    if (command === "exchange_open" && from && store.project) {
      const lines = text("library.linesWord", { n: uncutLines(store.project.script.lines).length });
      setStatus("ok", () => text("exchange.opened", { source: from.source, lines }));
    }
  } catch (failure) {
    if (isCancelled(failure)) return;
    const missing = isUnavailable(failure);
    if (missing) missingSides.add(command);
    showBanner(() => text(failedKey, { reason: missing ? text("library.packageMissing") : errorText(failure) }));
  } finally {
    // An import job's last event leaves it standing: the flow that ran it clears it.
    if (appState.job?.kind === "import") appState.job = null;
  }
}

type Entry = Extract<MenuItem, { run: () => void }>;

export function packageMenuItems(): Entry[] {
  const entry = (command: string, label: TextKey, call: () => Promise<unknown>, failed: TextKey): Entry => ({
    label: text(label),
    disabled: missingSides.has(command),
    tip: missingSides.has(command) ? text("library.packageMissing") : undefined,
    run: () => void runPackage(command, call, failed),
  });
  return [
    entry("import_package", "library.packageFilm", () => api.importPackage(), "library.packageFailed"),
    entry("exchange_open", "library.packageRoles", () => api.exchangeOpen(), "library.rolesFailed"),
  ];
}
