// Native events. A subscription answers at once with the function that ends it.
import { listen } from "./ipc.js";

export function subscribe<T>(event: string, handler: (payload: T) => void): () => void {
  const started = listen(event, handler as (payload: unknown) => void);
  return () => void started.then((end) => end());
}

export interface JobEvent {
  project: string;
  kind: string;
  stage: string;
  done: number | null;
}

export const onJob = (handler: (job: JobEvent) => void) => subscribe<JobEvent>("job", handler);

export const onFontDownload = (handler: (download: { id: string; done: number }) => void) =>
  subscribe("font-download", handler);
