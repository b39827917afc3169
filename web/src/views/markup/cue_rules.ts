// The lines the Record view's line list shows for the role filter and its tab, and the
// actor-session menu's label.
import { inFilter, type LineState, type Role, type ScriptLine } from "../../model/script_model";

export type CueTab = "all" | "left";

export function cueLines(lines: readonly ScriptLine[], filter: readonly string[], tab: CueTab, states: Record<string, LineState>): ScriptLine[] {
  return lines.filter((line) => inFilter(line, filter) && (tab === "all" || !states[line.id]?.star));
}

// Lines of the filter with a chosen take, over all lines of the filter.
export function cueProgress(lines: readonly ScriptLine[], filter: readonly string[], states: Record<string, LineState>): { done: number; total: number } {
  const shown = lines.filter((line) => inFilter(line, filter));
  return { done: shown.filter((line) => states[line.id]?.star).length, total: shown.length };
}

// The session's label: every role, the actor whose roles the filter is exactly, or the
// role names.
export function sessionLabel(filter: readonly string[], roles: readonly Role[], allRoles: string): string {
  if (filter.length === 0) return allRoles;
  const chosen = new Set(filter);
  const actors = [...new Set(roles.map((r) => r.actor).filter((a): a is string => !!a))];
  for (const actor of actors) {
    const own = roles.filter((r) => r.actor === actor).map((r) => r.id);
    if (own.length === chosen.size && own.every((id) => chosen.has(id))) return actor;
  }
  return roles.filter((r) => chosen.has(r.id)).map((r) => r.name).join(", ");
}

// The actors of the cast, once each, in cast order.
export const castActors = (roles: readonly Role[]) => [...new Set(roles.map((r) => r.actor).filter((a): a is string => !!a))];
export const rolesOfActor = (roles: readonly Role[], actor: string) => roles.filter((r) => r.actor === actor).map((r) => r.id);
