// How a draft of the automatic markup becomes the script: the draft lines kept (music left out
// on request), the speakers' roles, and the current lines kept by the mode; the plan's limits.
import type { AutoDraft, DraftLine } from "../../../bridge/command_records";
import { maxRoles, sortLines, type Role, type ScriptLine } from "../../../model/script_model";

export type SpeakerChoice = { kind: "role"; id: string } | { kind: "new"; name: string } | null;
export type MarkupMode = "append" | "replace";

export const maxScriptLines = 4000;

export interface PlanInput {
  draft: AutoDraft;
  lines: readonly ScriptLine[];
  roles: readonly Role[];
  choices: readonly SpeakerChoice[];
  mode: MarkupMode;
  skipMusic: boolean;
  hasTakes: (line: string) => boolean;
}

export interface MarkupPlan {
  drafts: DraftLine[];
  perSpeaker: number[];
  newRoles: number[]; // speakers who get a new role
  kept: ScriptLine[];
  removed: string[];
  total: number;
  problem: { key: "tooManyLines"; n: number; max: number } | { key: "tooManyRoles" } | null;
}

export function markupPlan(input: PlanInput): MarkupPlan {
  const drafts = input.draft.lines.filter((line) => !(input.skipMusic && line.flags.includes("music")));
  const perSpeaker = Array.from({ length: input.draft.speakers }, () => 0);
  for (const line of drafts) perSpeaker[line.speaker] = (perSpeaker[line.speaker] ?? 0) + 1;
  const newRoles = perSpeaker.flatMap((n, speaker) => (n > 0 && input.choices[speaker]?.kind === "new" ? [speaker] : []));
  const kept = input.mode === "append" ? [...input.lines] : input.lines.filter((line) => input.hasTakes(line.id));
  const removed = input.lines.filter((line) => !kept.includes(line)).map((line) => line.id);
  const total = kept.length + drafts.length;
  let problem: MarkupPlan["problem"] = null;
  if (total > maxScriptLines) problem = { key: "tooManyLines", n: total, max: maxScriptLines };
  else if (input.roles.length + newRoles.length > maxRoles) problem = { key: "tooManyRoles" };
  return { drafts, perSpeaker, newRoles, kept, removed, total, problem };
}

// Every speaker n takes the n-th role of the cast when there is one, else a new role.
export function firstChoices(speakers: number, roles: readonly Role[], speakerName: (n: number) => string): SpeakerChoice[] {
  return Array.from({ length: speakers }, (_, n) => (roles[n] ? { kind: "role", id: roles[n].id } : { kind: "new", name: speakerName(n + 1) }));
}

// The script's lines after the plan, the drafts given their ids and their speakers' roles.
export function plannedLines(plan: MarkupPlan, ids: readonly string[], roleOf: (speaker: number) => string | undefined): ScriptLine[] {
  const added = plan.drafts.map((draft, k): ScriptLine => {
    const line: ScriptLine = { id: ids[k], text: draft.text, window: [draft.window[0], draft.window[1]] };
    if (draft.source) line.source = draft.source;
    const role = roleOf(draft.speaker);
    if (role) line.roleId = role;
    return line;
  });
  return sortLines([...plan.kept, ...added]);
}
