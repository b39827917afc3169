// Which command a key press runs: the live commands holding the combination, the most
// specific scope first.
import type { Workspace } from "../state/prefs";
import { commandTable, holds, type Command, type Scope } from "./command_table";
import { keysOf } from "./bindings";

export interface Where {
  studio: boolean; // the studio screen shows a project
  view: Workspace;
}

export function isLive(scope: Scope, where: Where): boolean {
  if (scope === "app") return true;
  if (scope === "timeline") return false;
  if (scope === "studio") return where.studio;
  return where.studio && where.view === scope;
}

const specificity = (scope: Scope) => (scope === "app" ? 0 : scope === "studio" ? 1 : 2);

export function commandFor(combo: string, repeated: boolean, where: Where, scope?: Scope): Command | null {
  const found = commandTable.filter(
    (command) =>
      keysOf(command).includes(combo) &&
      (scope ? command.scope === scope : isLive(command.scope, where)) &&
      (!repeated || command.repeat) &&
      holds(command),
  );
  found.sort((a, b) => specificity(b.scope) - specificity(a.scope));
  return found[0] ?? null;
}
