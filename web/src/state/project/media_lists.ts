// Refreshing the open project's media lists after its takes changed on disk: the pending
// saves are written first, then the project is read again and only its media lists are
// taken over, while the same project is still open.
import { api } from "../../bridge/api";
import type { OpenBundle } from "./open_project";
import { flush, store } from "./project_store";

export async function refreshMediaLists(): Promise<void> {
  const project = store.project;
  if (!project) return;
  await flush(project.id);
  const bundle = (await api.open(project.id)) as unknown as OpenBundle;
  if (store.project !== project) return;
  project.takes = bundle.takes ?? [];
  project.trash = bundle.trash ?? [];
  project.processed = bundle.processed ?? [];
  project.cues = bundle.cues;
  project.roomTone = bundle.roomTone;
  project.fresh = bundle.fresh;
}
