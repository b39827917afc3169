// The model list the Free takes and Models tabs show, read when one of them opens, and the
// model operations that change it.
import { reactive } from "vue";
import { api } from "../../bridge/api";
import type { ModelsInfo } from "../../bridge/command_records";
import { errorText, isCancelled } from "../../bridge/errors";
import { appState } from "../../state/app_state";

export type { ModelsInfo };

export const modelsState = reactive({
  info: null as ModelsInfo | null,
  busy: false,
  error: "",
});

export async function readModels(): Promise<void> {
  try {
    modelsState.info = (await api.autoModels()) as ModelsInfo;
  } catch (error) {
    modelsState.error = errorText(error);
  }
}

// One download, import or folder change: the busy mark, its failure on the tab's foot, and
// the list read again so a partly done download shows what is left.
export async function modelOperation(run: () => Promise<unknown>): Promise<void> {
  modelsState.busy = true;
  modelsState.error = "";
  try {
    await run();
  } catch (error) {
    if (!isCancelled(error)) modelsState.error = errorText(error);
  } finally {
    modelsState.busy = false;
    if (appState.job?.kind === "models") appState.job = null;
    await readModels();
  }
}
