// The cast of the open project: adding, changing and removing roles and assigning them to
// lines. Each operation is one undo step of the whole script.
import { text } from "../../texts/text";
import { markDirty, pushUndo, store } from "./project_store";
import { maxRoles, nextRoleId, type Role } from "../../model/script_model";

export const castFull = (roles: readonly Role[]) => roles.length >= maxRoles;

// Adds a role (named "Role {n}" when no name is given); null at the limit.
export function addRole(name?: string): Role | null {
  const project = store.project;
  if (!project || castFull(project.script.roles)) return null;
  pushUndo("cast", ["script"]);
  const roles = project.script.roles;
  const role: Role = { id: nextRoleId(roles), name: (name ?? "").trim() || text("roles.default", { n: roles.length + 1 }) };
  roles.push(role);
  markDirty(project, "script");
  return role;
}

// A new character name (an empty one keeps the old name) or actor (empty removes it); both
// up to 60 characters.
export function editRole(id: string, fields: { name?: string; actor?: string }): void {
  const project = store.project;
  const role = project?.script.roles.find((r) => r.id === id);
  if (!project || !role) return;
  const name = fields.name?.trim().slice(0, 60) || role.name;
  const actor = fields.actor === undefined ? role.actor : fields.actor.trim().slice(0, 60) || undefined;
  if (name === role.name && actor === role.actor) return;
  pushUndo("cast", ["script"]);
  role.name = name;
  if (actor) role.actor = actor;
  else delete role.actor;
  markDirty(project, "script");
}

// Removes a role, handing its lines to another role or to none; answers how many lines
// moved.
export function removeRole(id: string, to: string | null): number {
  const project = store.project;
  if (!project || !project.script.roles.some((r) => r.id === id)) return 0;
  pushUndo("cast", ["script"]);
  let moved = 0;
  for (const line of project.script.lines) {
    if (line.roleId !== id) continue;
    moved++;
    if (to) line.roleId = to;
    else delete line.roleId;
  }
  project.script.roles = project.script.roles.filter((r) => r.id !== id);
  markDirty(project, "script");
  return moved;
}

export function assignRole(lineId: string, roleId: string | null): void {
  const project = store.project;
  const line = project?.script.lines.find((l) => l.id === lineId);
  if (!project || !line || (line.roleId ?? null) === roleId) return;
  pushUndo("role", ["script"]);
  if (roleId) line.roleId = roleId;
  else delete line.roleId;
  markDirty(project, "script");
}

export const linesOfRole = (roleId: string): number => store.project?.script.lines.filter((l) => l.roleId === roleId).length ?? 0;
