// Whether the main window may close: a running pass is stopped and saved, pending saves are
// written and no take is left only in memory; then the booth window goes and the telemetry
// session ends.
import { api } from "../bridge/api";
import { errorText } from "../bridge/errors";
import { shutDownBooth } from "../booth/booth_link";
import { finishForClose } from "../record/pass_control";
import { showBanner, takeBusy } from "../state/app_state";
import { inMemoryOnly } from "../saving/recovery";
import { flushSaves } from "../state/save_state";
import { text } from "../texts/text";

const passSaveMs = 8000;

export async function mayClose(telemetry: () => boolean): Promise<boolean> {
  if (!(await finishForClose(passSaveMs))) return false;
  try {
    await flushSaves();
  } catch (failure) {
    showBanner(() => text("app.close.notSaved", { reason: errorText(failure) }));
    return false;
  }
  const unsaved = inMemoryOnly().length;
  if (unsaved > 0) {
    showBanner(() => text("app.close.unsaved", { n: unsaved }));
    return false;
  }
  await shutDownBooth().catch(() => {});
  if (telemetry()) await api.telemetryClose().catch(() => {});
  return true;
}

// A reload or navigation asks first while work would be lost.
export function guardUnload(saving: () => boolean): void {
  window.addEventListener("beforeunload", (event) => {
    if (saving() || takeBusy() || inMemoryOnly().length > 0) event.preventDefault();
  });
}
