// The addresses and decoded audio of a project's takes and processed cues, and the short
// name a take is shown by.
import type { Decoded } from "../audio/decoded_cache";
import type { ProcessedCue, CueList } from "../bridge/project_records";
import { studioUrl } from "../bridge/studio_url";
import type { OpenProject } from "../state/project/open_project";
import { playbackServices as services } from "./services";

export const takeUrl = (project: string, file: string) => studioUrl(project, `takes/${file}`);

export const decodedTake = (project: OpenProject, file: string): Promise<Decoded> =>
  services().decoded.decoded(project.id, takeUrl(project.id, file));

export type { ProcessedCue, CueList };

export const cueOf = (project: OpenProject, lineId: string): ProcessedCue | undefined =>
  (project.cues as CueList | null)?.cues?.find((cue) => cue.line === lineId);

export const cueUrl = (project: OpenProject, cue: ProcessedCue) =>
  studioUrl(project.id, `processed/${cue.file}`, (project.cues as CueList | null)?.created);

// "L3-t2.wav" is shown as "L3-t2".
export const takeName = (file: string) => file.replace(/\.wav$/i, "");
