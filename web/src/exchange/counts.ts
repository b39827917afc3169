// What the "out" and "back" sheets offer and count: the roles with lines to record, the lines
// of the chosen roles, the takes that go back and the author's name check.
import { lineOfTakeFile, type Role, type Script, type Session, type TakeFile } from "../model/script_model";
import { uncutLines } from "./matching";

export interface RoleToSend {
  role: Role;
  lines: number;
}

// The roles in cast order that have lines not cut, with their counts.
export function rolesToSend(script: Pick<Script, "lines" | "roles">): RoleToSend[] {
  const counts = new Map<string, number>();
  for (const line of uncutLines(script.lines)) if (line.roleId !== undefined) counts.set(line.roleId, (counts.get(line.roleId) ?? 0) + 1);
  return script.roles.filter((role) => counts.has(role.id)).map((role) => ({ role, lines: counts.get(role.id)! }));
}

export const linesToSend = (script: Pick<Script, "lines">, roles: readonly string[]) =>
  uncutLines(script.lines).filter((line) => line.roleId !== undefined && roles.includes(line.roleId)).length;

export interface OutChoice {
  roles: string[];
  picture: boolean;
  bed: boolean;
}

// The sheet opens with the first role that has lines, the picture when there is one and the
// film's sound without voices when the mix's bed is music and effects.
export function outDefaults(script: Pick<Script, "lines" | "roles">, picture: boolean, mix: unknown): OutChoice {
  const first = rolesToSend(script)[0];
  return { roles: first ? [first.role.id] : [], picture, bed: picture && bedIsMe(mix) };
}

export function bedIsMe(mix: unknown): boolean {
  const bed = (mix as { bed?: { kind?: unknown } } | null | undefined)?.bed;
  return bed?.kind === "me";
}

// The session's own pre-roll, none when it has none or it is 0.
export function prerollOf(state: Record<string, unknown>): number | null {
  const seconds = state.preroll;
  return typeof seconds === "number" && Number.isFinite(seconds) && seconds > 0 ? seconds : null;
}

// With all, the takes of uncut lines; else the uncut lines whose chosen take exists.
export function takesToReturn(script: Pick<Script, "lines">, state: Pick<Session, "lines">, takes: readonly TakeFile[], all: boolean): number {
  const open = uncutLines(script.lines);
  if (all) {
    const ids = new Set(open.map((line) => line.id.toLowerCase()));
    return takes.filter((take) => ids.has(lineOfTakeFile(take.file)?.toLowerCase() ?? "\n")).length;
  }
  const files = new Set(takes.map((take) => take.file));
  return open.filter((line) => {
    const star = state.lines[line.id]?.star;
    return star !== undefined && files.has(star);
  }).length;
}

export const authorMax = 60;

// The author's name, trimmed, when it is 1 to 60 characters long; else null.
export function authorName(typed: string): string | null {
  const name = typed.trim();
  const length = [...name].length;
  return length >= 1 && length <= authorMax ? name : null;
}
