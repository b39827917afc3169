// The script and session documents as the web application edits them, and their rules:
// line status, stale takes, fresh line ids, the revision log.
import type { LineState, LineStatus, RevisionEntry, Role, Script, ScriptLine, Session, TakeFile, TakeMeta, Window } from "../bridge/project_records";
import { emptyTextKey, textKey } from "./text_key";

export type { LineState, LineStatus, RevisionEntry, Role, Script, ScriptLine, Session, TakeFile, TakeMeta, Window };

export const lineStatuses: readonly LineStatus[] = ["todo", "recorded", "review", "approved", "retake"];

export const maxLineText = 2000;
export const maxRoles = 64;
export const maxRevisions = 200;

export const sortLines = (lines: ScriptLine[]): ScriptLine[] =>
  lines.sort((a, b) => a.window[0] - b.window[0] || a.window[1] - b.window[1]);

// The line id a take file belongs to: the name before "-t", the take number and ".wav".
const takeName = /^(.+)-t(\d+)\.wav$/i;
export const lineOfTakeFile = (file: string): string | null => takeName.exec(file)?.[1] ?? null;
export const takeNumberOfFile = (file: string): number | null => {
  const number = takeName.exec(file)?.[2];
  return number === undefined ? null : Number(number);
};

// Take file names of each line id, rebuilt only when the list object is replaced.
const groupings = new WeakMap<TakeFile[], Map<string, string[]>>();
export function takesByLine(takes: TakeFile[]): Map<string, string[]> {
  let grouped = groupings.get(takes);
  if (!grouped) {
    grouped = new Map();
    for (const take of takes) {
      const line = lineOfTakeFile(take.file);
      if (line === null) continue;
      const list = grouped.get(line) ?? [];
      list.push(take.file);
      grouped.set(line, list);
    }
    groupings.set(takes, grouped);
  }
  return grouped;
}

export function effectiveStatus(state: LineState | undefined, takeCount: number): LineStatus {
  return state?.status ?? (takeCount > 0 ? "recorded" : "todo");
}

// Sets a line's stored status; approving needs a chosen take. Answers false when nothing
// changed for want of one.
export function applyStatus(state: LineState, status: LineStatus): boolean {
  if (status === "approved") {
    if (!state.star) return false;
    state.approved = state.star;
  } else {
    delete state.approved;
  }
  state.status = status;
  return true;
}

// A stored take makes a line marked "todo" or "retake" recorded again.
export function takeStored(state: LineState): void {
  if (state.status === "todo" || state.status === "retake") delete state.status;
}

export function takeTextStale(line: ScriptLine, meta: TakeMeta | undefined): boolean {
  const key = meta?.textKey;
  if (key === undefined || key === emptyTextKey) return false;
  const words = meta?.variant === "short" && line.short ? line.short : line.text;
  return key !== textKey(words);
}

export function approvalOutOfDate(line: ScriptLine, state: LineState | undefined, takes: Record<string, TakeMeta>): boolean {
  if (state?.status !== "approved") return false;
  if (!state.approved || state.approved !== state.star) return true;
  return takeTextStale(line, takes[state.approved]);
}

const idPattern = /^[A-Za-z0-9_-]{1,16}$/;
const generatedId = /^[Ll](\d+)$/;

// Line ids for new lines. Candidates come from an imported file (or are empty); a taken
// id is given again only when `keep` maps it (lower-case) to the spelling to use.
export function freshLineIds(
  candidates: string[],
  script: Script,
  media: TakeFile[][],
  keep: Map<string, string> = new Map(),
): string[] {
  const taken = new Set(script.lines.map((line) => line.id.toLowerCase()));
  for (const list of media)
    for (const take of list) {
      const line = lineOfTakeFile(take.file);
      if (line !== null) taken.add(line.toLowerCase());
    }
  let highest = 0;
  for (const id of [...taken, ...candidates]) {
    const number = generatedId.exec(id);
    if (number) highest = Math.max(highest, Number(number[1]));
  }
  const given = new Set<string>();
  return candidates.map((candidate) => {
    const lower = candidate.toLowerCase();
    if (idPattern.test(candidate) && !given.has(lower)) {
      const kept = keep.get(lower);
      if (!taken.has(lower) || kept !== undefined) {
        given.add(lower);
        return kept ?? candidate;
      }
    }
    let id: string;
    do id = `L${++highest}`;
    while (taken.has(id.toLowerCase()) || given.has(id.toLowerCase()));
    given.add(id.toLowerCase());
    return id;
  });
}

export const currentRevision = (script: Script): number => script.revisions.at(-1)?.rev ?? 0;

export function addRevision(script: Script, entry: Omit<RevisionEntry, "rev">): number {
  const rev = currentRevision(script) + 1;
  script.revisions = [...script.revisions.slice(-(maxRevisions - 1)), { ...entry, rev, from: entry.from.slice(0, 200) }];
  return rev;
}

// A new role's id: "R" and one more than the largest number after any role id's first
// character.
// A role filter's roles still in the cast.
export const liveFilter = (filter: readonly string[], roles: readonly Role[]) => filter.filter((id) => roles.some((r) => r.id === id));

// Whether a line is shown under a role filter; an empty filter shows every line.
export function inFilter(line: ScriptLine, filter: readonly string[]): boolean {
  return filter.length === 0 || (line.roleId !== undefined && filter.includes(line.roleId));
}

export function nextRoleId(roles: Role[]): string {
  let highest = 0;
  for (const role of roles) {
    const number = Number.parseInt(role.id.slice(1), 10);
    if (Number.isFinite(number)) highest = Math.max(highest, number);
  }
  return `R${highest + 1}`;
}

// Line ids that hold takes: those read off every take, trash and processed file.
export function lineIdsWithTakes(media: TakeFile[][]): Set<string> {
  const ids = new Set<string>();
  for (const list of media)
    for (const take of list) {
      const line = lineOfTakeFile(take.file);
      if (line !== null) ids.add(line.toLowerCase());
    }
  return ids;
}
