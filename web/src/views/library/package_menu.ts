// The library's package menu: a film package and the roles to record. A build without an
// entry's native side says so once, in words a user can read, and keeps that entry disabled.
import { reactive } from "vue";
import { api } from "../../bridge/api";
import { errorText, isCancelled, isUnavailable } from "../../bridge/errors";
import type { MenuItem } from "../../overlays/menu_state";
import { showBanner } from "../../state/app_state";
import { openProject } from "../../state/project/project_store";
import { text, type TextKey } from "../../texts/text";
import { refreshLibrary } from "./library_state";

// Commands whose native side answered that this build lacks it.
const missingSides = reactive(new Set<string>());

async function runPackage(command: string, call: () => Promise<unknown>, failedKey: TextKey): Promise<void> {
  try {
    const answer = (await call()) as string | { id: string } | null;
    if (answer === null) return;
    await refreshLibrary();
    await openProject(typeof answer === "string" ? answer : answer.id);
  } catch (failure) {
    if (isCancelled(failure)) return;
    const missing = isUnavailable(failure);
    if (missing) missingSides.add(command);
    showBanner(() => text(failedKey, { reason: missing ? text("library.packageMissing") : errorText(failure) }));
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
