// What an import makes of the project's script: new lines with their numbers, ids and
// windows; the lines kept and removed; in revise mode the compared list.
import {
  freshLineIds, lineIdsWithTakes, maxRoles, sortLines, type Role, type Script, type ScriptLine, type TakeFile,
} from "../../model/script_model";
import { jsonCopy } from "../../state/json_copy";
import { textKey } from "../../model/text_key";
import type { ColumnMap } from "./columns";
import type { DraftRow } from "./drafts";
import { placeWindows } from "./placement";

export type ImportMode = "append" | "replace" | "revise";

export interface PlanInput {
  drafts: DraftRow[];
  map: ColumnMap;
  mode: ImportMode;
  script: Script;
  media: TakeFile[][];
  fps: number;
  frames: number;
  roleIds: Map<string, string>;  // role key → project role id, "+" for a new one, "" for none
}

export interface PlannedLine {
  draft: DraftRow;
  line: ScriptLine;
  change: "new" | "changed" | "same";
}

export interface Plan {
  planned: PlannedLine[];
  lines: ScriptLine[];        // the script's lines after the import
  removed: string[];          // ids of lines removed with their session state
  kept: number;               // replace: lines kept for their takes
  cut: number;                // revise: unmatched lines with takes, newly cut
  dropped: number;            // revise: unmatched lines without takes
  rev: number;                // revise: the new revision
  untimed: number;
  outside: number;
}

export const maxProjectLines = 4000;
const maxNumber = 64;
const carried = ["note", "source", "pron"] as const;

export const roleKey = (role: string) => role.toLowerCase();
const numberKey = (text: string) => text.trim().toLowerCase();

function numbers(drafts: DraftRow[], existing: ScriptLine[], mode: ImportMode): (string | undefined)[] {
  const used = new Set(mode === "append" ? existing.map((line) => numberKey(line.ext ?? "")).filter((key) => key !== "") : []);
  return drafts.map((draft) => {
    const key = numberKey(draft.id);
    if (key === "" || draft.id.length > maxNumber || used.has(key)) return undefined;
    used.add(key);
    return draft.id;
  });
}

function resolvedRole(input: PlanInput, draft: DraftRow): string | undefined {
  if (input.map.role < 0 || draft.role === "") return undefined;
  const id = input.roleIds.get(roleKey(draft.role)) ?? "";
  return id === "" ? undefined : id;
}

function newLine(input: PlanInput, draft: DraftRow, id: string, window: [number, number], ext: string | undefined): ScriptLine {
  const line: ScriptLine = { id, text: draft.text, window };
  if (ext !== undefined) line.ext = ext;
  for (const field of carried) if (input.map[field] >= 0 && draft[field] !== "") line[field] = draft[field];
  const role = resolvedRole(input, draft);
  if (role !== undefined) line.roleId = role;
  return line;
}

export function makePlan(input: PlanInput): Plan {
  const { drafts, mode, script } = input;
  const existing = script.lines;
  const from = mode === "append" ? Math.max(0, ...existing.map((line) => line.window[1])) : 0;
  const placed = placeWindows(drafts, input.fps, from, input.frames);
  const exts = numbers(drafts, existing, mode);
  const base = { untimed: placed.untimed, outside: placed.outside, kept: 0, cut: 0, dropped: 0, rev: 0 };
  if (mode === "revise") return { ...base, ...revise(input, placed.windows, exts) };

  const keep = new Map<string, string>();
  const candidates = drafts.map((draft, i) => {
    if (mode !== "replace") return draft.id;
    const ext = exts[i];
    const same = ext === undefined ? undefined : existing.find((line) => line.ext !== undefined && numberKey(line.ext) === numberKey(ext));
    return same ? same.id : draft.id;
  });
  if (mode === "replace") for (const line of existing) keep.set(line.id.toLowerCase(), line.id);
  const ids = freshLineIds(candidates, script, input.media, keep);
  const planned = drafts.map((draft, i) => ({ draft, line: newLine(input, draft, ids[i], placed.windows[i], exts[i]), change: "new" as const }));

  let kept = existing;
  let removed: string[] = [];
  if (mode === "replace") {
    const reused = new Set(ids.map((id) => id.toLowerCase()));
    const withTakes = lineIdsWithTakes(input.media);
    kept = existing.filter((line) => withTakes.has(line.id.toLowerCase()) && !reused.has(line.id.toLowerCase()));
    removed = existing.filter((line) => !kept.includes(line) && !reused.has(line.id.toLowerCase())).map((line) => line.id);
  }
  const lines = sortLines([...kept.map((line) => jsonCopy(line)), ...planned.map((p) => p.line)]);
  return { ...base, planned, lines, removed, kept: mode === "replace" ? kept.length : 0 };
}

function revise(input: PlanInput, windows: [number, number][], exts: (string | undefined)[]) {
  const { drafts, script } = input;
  const current = script.lines.map((line) => jsonCopy(line));
  const rev = (script.revisions.at(-1)?.rev ?? 0) + 1;
  const byKey = new Map<string, ScriptLine>();
  for (const line of current) {
    const key = numberKey(line.ext ?? line.id);
    if (!byKey.has(key)) byKey.set(key, line);
  }
  const taken = new Set<ScriptLine>();
  const match: (ScriptLine | undefined)[] = drafts.map((_, i) => {
    const ext = exts[i];
    const line = ext === undefined ? undefined : byKey.get(numberKey(ext));
    if (line && !taken.has(line)) return taken.add(line), line;
    return undefined;
  });
  drafts.forEach((draft, i) => {
    if (match[i]) return;
    const key = textKey(draft.text);
    const line = current.find((candidate) => !taken.has(candidate) && textKey(candidate.text) === key);
    if (line) {
      taken.add(line);
      match[i] = line;
    }
  });

  const unmatched = drafts.map((_, i) => i).filter((i) => !match[i]);
  const ids = freshLineIds(unmatched.map((i) => exts[i] ?? drafts[i].id), script, input.media);
  const planned: PlannedLine[] = drafts.map((draft, i) => {
    const line = match[i];
    if (!line) {
      const added = newLine(input, draft, ids[unmatched.indexOf(i)], windows[i], exts[i]);
      added.rev = rev;
      return { draft, line: added, change: "new" };
    }
    const was: { text?: string; window?: [number, number] } = {};
    if (textKey(line.text) !== textKey(draft.text)) {
      was.text = line.text;
      line.text = draft.text;
    }
    if (draft.at !== null && (line.window[0] !== windows[i][0] || line.window[1] !== windows[i][1])) {
      was.window = line.window;
      line.window = windows[i];
    }
    delete line.cut;
    if (exts[i] !== undefined) line.ext = exts[i];
    const role = resolvedRole(input, draft);
    if (input.map.role >= 0) {
      if (role === undefined) delete line.roleId;
      else line.roleId = role;
    }
    for (const field of carried)
      if (input.map[field] >= 0) {
        if (draft[field] === "") delete line[field];
        else line[field] = draft[field];
      }
    if (line.deadline !== undefined && line.deadline < line.window[1]) delete line.deadline;
    const changed = was.text !== undefined || was.window !== undefined;
    if (changed) {
      line.rev = rev;
      line.was = was;
    }
    return { draft, line, change: changed ? "changed" : "same" };
  });

  const withTakes = lineIdsWithTakes(input.media);
  let cut = 0;
  let dropped = 0;
  const removed: string[] = [];
  const stay: ScriptLine[] = [];
  for (const line of current) {
    if (taken.has(line)) continue;
    if (withTakes.has(line.id.toLowerCase())) {
      if (line.cut === undefined) {
        line.cut = rev;
        cut++;
      }
      stay.push(line);
    } else {
      dropped++;
      removed.push(line.id);
    }
  }
  const lines = sortLines([...planned.map((p) => p.line), ...stay]);
  return { planned, lines, removed, cut, dropped, rev };
}

export type CheckFailure =
  | { key: "pickText" }
  | { key: "allRemoved" }
  | { key: "noText" }
  | { key: "tooManyLines"; n: number; max: number }
  | { key: "tooManyRoles"; n: number; max: number };

export function checkPlan(plan: Plan, map: ColumnMap, userRemoved: number, roles: Role[], newRoles: number): CheckFailure | null {
  if (map.text < 0) return { key: "pickText" };
  if (plan.planned.length === 0) return userRemoved > 0 ? { key: "allRemoved" } : { key: "noText" };
  if (plan.lines.length > maxProjectLines) return { key: "tooManyLines", n: plan.lines.length, max: maxProjectLines };
  if (roles.length + newRoles > maxRoles) return { key: "tooManyRoles", n: roles.length + newRoles, max: maxRoles };
  return null;
}
