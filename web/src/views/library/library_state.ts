// The library screen's state: the snapshot, and the video import that may run behind it.
import { reactive } from "vue";
import { api } from "../../bridge/api";
import type { LibrarySnapshot, TrackSample, VideoInfo } from "../../bridge/command_records";
import { errorText, isCancelled } from "../../bridge/errors";
import { appState, setStatus, showBanner } from "../../state/app_state";
import { openProject } from "../../state/project/project_store";
import { keyPart, richText, text } from "../../texts/text";
import { openScriptImport } from "../script_import/script_sheet";

export type { VideoInfo, TrackSample };

export const library = reactive({ snapshot: null as LibrarySnapshot | null });

export async function refreshLibrary(): Promise<void> {
  try {
    library.snapshot = await api.snapshot();
  } catch (failure) {
    showBanner(() => text("library.unreadable", { reason: errorText(failure) }));
  }
}

export const videoImport = reactive({
  info: null as VideoInfo | null,
  samples: null as TrackSample[] | null,
  sampling: false,
  importing: false,
  choice: { bed: null as number | null, reference: null as number | null, subtitle: null as number | null },
  error: "",
  hidden: false,
  generation: 0,
});

// What an import answers with a ticked subtitle track; the script import opens with it.
let scriptPreviewOpener: (preview: unknown) => void = () => {};
export const onImportedScript = (open: (preview: unknown) => void) => (scriptPreviewOpener = open);

export async function startVideoImport(): Promise<void> {
  if (appState.job || videoImport.info) return;
  let info: VideoInfo | null;
  try {
    info = (await api.pickVideo()) as VideoInfo | null;
  } catch (failure) {
    showBanner(() => text("importVideo.readFailed", { reason: errorText(failure) }));
    return;
  }
  if (!info) return;
  const generation = ++videoImport.generation;
  const bed = info.audio.findIndex((track) => track.default);
  Object.assign(videoImport, {
    info, samples: null, sampling: true, importing: false, error: "", hidden: false,
    choice: { bed: info.audio.length === 0 ? null : Math.max(0, bed), reference: null, subtitle: null },
  });
  try {
    const samples = (await api.sampleTracks()) as TrackSample[];
    if (generation === videoImport.generation) videoImport.samples = samples;
  } catch (failure) {
    if (generation === videoImport.generation && !isCancelled(failure))
      videoImport.error = text("importVideo.sampleFailed", { reason: errorText(failure) });
  } finally {
    if (generation === videoImport.generation) {
      videoImport.sampling = false;
      appState.job = null;
    }
  }
}

function endImport(): void {
  videoImport.info = null;
  videoImport.importing = false;
  videoImport.sampling = false;
  videoImport.hidden = false;
  appState.job = null;
}

export async function runVideoImport(): Promise<void> {
  const info = videoImport.info;
  if (!info || videoImport.importing || (info.audio.length > 0 && videoImport.choice.bed === null)) return;
  const generation = ++videoImport.generation;
  videoImport.importing = true;
  videoImport.error = "";
  try {
    const answer = (await api.importVideo({ ...videoImport.choice })) as { id: string; script: unknown };
    if (generation !== videoImport.generation) return;
    const hidden = videoImport.hidden;
    endImport();
    if (hidden) {
      await refreshLibrary();
      setStatus("ok", () => text("importVideo.doneBehind", { name: info.name }), undefined, [
        { label: text("importVideo.open"), run: () => void openProject(answer.id) },
      ]);
      return;
    }
    if (!(await openProject(answer.id))) return;
    if (answer.script) scriptPreviewOpener(answer.script);
    else {
      setStatus("ok", () => richText("library.imported", { key: keyPart("N") }), undefined, [
        { label: text("library.scriptFromFile"), run: () => void openScriptImport() },
      ]);
    }
  } catch (failure) {
    if (generation !== videoImport.generation) return;
    videoImport.importing = false;
    appState.job = null;
    if (isCancelled(failure)) return;
    const message = text("importVideo.failed", { reason: errorText(failure) });
    if (videoImport.hidden) {
      endImport();
      showBanner(message);
    } else {
      videoImport.error = message;
    }
  }
}

export function cancelVideoImport(): void {
  videoImport.generation++;
  if (videoImport.sampling || videoImport.importing) api.importCancel().catch(() => {});
  endImport();
}

// Escape or the close button: an import carries on hidden, anything else is cancelled.
export function closeVideoImport(): void {
  if (videoImport.importing) videoImport.hidden = true;
  else cancelVideoImport();
}
