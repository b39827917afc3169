// Whether a line's processed cue still stands for what the line is now. A cue that names its
// inputs is fresh while the native side's freshness map gives the same value for the line and
// nothing of the line changed in the page since that map came; an older cue list names no
// inputs, so its cue is fresh when it holds the picked take made with the settings the line
// has now.
import type { CueList, ProcessedCue, ScriptLine, Session } from "../bridge/project_records";
import { lineFreshKey } from "../model/line_fresh_key";
import { roleSettings, sameSettings } from "../model/recipe";

export interface FreshnessSource {
  state: Session;
  cues: CueList | null;
  // The native side's map of line id to the inputs a cue made now would have.
  fresh: Record<string, string> | null;
  // The lines' freshness keys as they stood when `fresh` was answered.
  freshKeys: Record<string, string>;
}

export function cueFresh(source: FreshnessSource, line: ScriptLine, cue: ProcessedCue): boolean {
  if (typeof cue.inputs === "string") {
    const key = lineFreshKey(source.state, line);
    return source.fresh?.[line.id] === cue.inputs && key !== null && source.freshKeys[line.id] === key;
  }
  if (cue.take !== source.state.lines[line.id]?.star) return false;
  const role = cue.role ?? line.roleId;
  const stored = (role ? source.cues?.roleFx?.[role] : undefined) ?? source.cues?.fx;
  return sameSettings(stored, roleSettings(source.state.fx, source.state.roleFx, line.roleId));
}
