// The role filter the Record view and the line navigation share: the roles whose lines are
// shown, none meaning every line. It resets when a project closes.
import { reactive } from "vue";
import { onProjectClose } from "./project_store";
import type { Role, ScriptLine } from "./script_model";

export const roleFilter = reactive({ ids: [] as string[] });

onProjectClose(() => {
  roleFilter.ids = [];
});

// The filter's roles still in the cast.
export const liveFilter = (filter: readonly string[], roles: readonly Role[]) => filter.filter((id) => roles.some((r) => r.id === id));

export function inFilter(line: ScriptLine, filter: readonly string[]): boolean {
  return filter.length === 0 || (line.roleId !== undefined && filter.includes(line.roleId));
}
