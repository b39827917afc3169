// Making the demo project: its pack's missing bytes, the download when some are missing,
// the build and the opening. One state for the window, so the library's offer and the help
// menu's entry show the same making.
import { reactive } from "vue";
import { api } from "../../bridge/api";
import { errorText, isCancelled, isUnavailable } from "../../bridge/errors";
import { appState, showBanner } from "../../state/app_state";
import { openProject } from "../../state/project/project_store";
import { text } from "../../texts/text";
import { library, refreshLibrary } from "./library_state";

export const demo = reactive({
  missing: null as number | null,
  refused: "",
  unavailable: false,
  making: "" as "" | "download" | "build",
});

export async function readDemoMissing(): Promise<void> {
  try {
    const info = (await api.autoModels()) as { packs: { id: string; missing: number }[] };
    demo.missing = info.packs.find((pack) => pack.id === "demo")?.missing ?? null;
    demo.refused = "";
    demo.unavailable = false;
  } catch (failure) {
    demo.unavailable = isUnavailable(failure);
    demo.refused = errorText(failure);
  }
}

// The studio cannot make it now: a refusal to read the models, a job, a missing media tool.
export const demoBlocked = (): boolean => demo.refused !== "" || appState.job !== null || library.snapshot?.ffmpeg != null;

export async function makeDemo(): Promise<void> {
  if (demo.making || appState.job) return;
  try {
    await readDemoMissing();
    if ((demo.missing ?? 0) > 0) {
      demo.making = "download";
      await api.autoDownload(["demo"]);
      demo.missing = 0;
    }
    demo.making = "build";
    const id = await api.createDemo();
    await refreshLibrary();
    await openProject(id);
  } catch (failure) {
    if (isUnavailable(failure)) {
      demo.unavailable = true;
      return;
    }
    if (!isCancelled(failure)) showBanner(() => text("demo.failed", { reason: errorText(failure) }));
    await readDemoMissing();
  } finally {
    demo.making = "";
  }
}

export const cancelDemo = () => (demo.making === "download" ? api.autoCancel() : api.importCancel()).catch(() => {});
