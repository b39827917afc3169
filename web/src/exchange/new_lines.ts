// The lines made before an import for takes of lines the actor added: fresh ids from the
// package's ids, roles through the role map (new roles made as needed), windows inside the
// film.
import type { PackageInspection } from "../bridge/command_records";
import { freshLineIds, maxLineText, nextRoleId, sortLines, type Role, type Script, type ScriptLine, type TakeFile, type Window } from "../model/script_model";
import { isNewLine, packageLineOf } from "./matching";
import type { RoleMap } from "./role_map";

export interface NewLines {
  lines: ScriptLine[];
  roles: Role[];
  // Each item's target with the new lines' project ids in place of "+" targets.
  targets: string[];
}

export function clampWindow(window: Window, frames: number): Window {
  const end = Math.max(1, Math.floor(frames));
  const first = Math.min(Math.max(0, Math.round(window[0])), end - 1);
  const last = Math.min(Math.max(first + 1, Math.round(window[1])), end);
  return [first, last];
}

export function planNewLines(
  offer: Pick<PackageInspection, "roles" | "lines">,
  targets: readonly string[],
  script: Pick<Script, "lines" | "roles">,
  media: TakeFile[][],
  frames: number,
  roleMap: RoleMap,
): NewLines {
  const wanted = [...new Set(targets.filter(isNewLine).map(packageLineOf))];
  const ids = freshLineIds(wanted, script as Script, media);
  const idOf = new Map(wanted.map((id, k) => [id, ids[k]]));
  const roles: Role[] = [];
  const made = new Map<string, string>();
  const known = [...script.roles];
  const roleOf = (packageRole: string | undefined): string | undefined => {
    if (packageRole === undefined) return undefined;
    const mapped = roleMap[packageRole] ?? "";
    if (mapped !== "+") return known.some((role) => role.id === mapped) ? mapped : undefined;
    let id = made.get(packageRole);
    if (id === undefined) {
      const offered = offer.roles.find((role) => role.id === packageRole);
      id = nextRoleId(known);
      const role: Role = { id, name: (offered?.name ?? packageRole).slice(0, 60), ...(offered?.actor ? { actor: offered.actor } : {}) };
      known.push(role);
      roles.push(role);
      made.set(packageRole, id);
    }
    return id;
  };
  const lines = wanted.map((packageId): ScriptLine => {
    const own = offer.lines.find((line) => line.id === packageId)!;
    const roleId = roleOf(own.role);
    return {
      id: idOf.get(packageId)!,
      text: (own.text ?? "").slice(0, maxLineText),
      window: clampWindow(own.window!, frames),
      ...(roleId !== undefined ? { roleId } : {}),
    };
  });
  sortLines(lines);
  return { lines, roles, targets: targets.map((target) => (isNewLine(target) ? idOf.get(packageLineOf(target))! : target)) };
}

// A script snapshot of the undo history with the new lines and roles in it, so that no step
// back or forth loses the lines that now hold takes.
export function withNewLines(snapshot: string, made: Pick<NewLines, "lines" | "roles">): string {
  const script = JSON.parse(snapshot) as Script;
  script.lines ??= [];
  script.roles ??= [];
  const lineIds = new Set(script.lines.map((line) => line.id.toLowerCase()));
  const roleIds = new Set(script.roles.map((role) => role.id));
  for (const role of made.roles) if (!roleIds.has(role.id)) script.roles.push({ ...role });
  for (const line of made.lines) if (!lineIds.has(line.id.toLowerCase())) script.lines.push({ ...line, window: [...line.window] });
  sortLines(script.lines);
  return JSON.stringify(script);
}
