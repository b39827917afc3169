// The package's roles as the project's: the role of the same name, or a new one.
import type { ExchangeRole, PackageInspection } from "../bridge/command_records";
import type { Role } from "../model/script_model";
import { isNewLine, packageLineOf } from "./matching";

// Package role id → project role id, "+" for a new role, "" for none.
export type RoleMap = Record<string, string>;

const nameKey = (name: string) => name.trim().toLowerCase();

export function defaultRoleMap(offered: readonly ExchangeRole[], roles: readonly Role[]): RoleMap {
  return Object.fromEntries(
    offered.map((role) => [role.id, roles.find((own) => nameKey(own.name) === nameKey(role.name))?.id ?? "+"]),
  );
}

// The roles the actor added that lines to create use: the ones the user chooses for.
export function addedRolesInUse(offer: Pick<PackageInspection, "roles" | "lines">, targets: readonly string[]): ExchangeRole[] {
  const used = new Set<string>();
  for (const target of targets) {
    if (!isNewLine(target)) continue;
    const role = offer.lines.find((line) => line.id === packageLineOf(target))?.role;
    if (role !== undefined) used.add(role);
  }
  return offer.roles.filter((role) => role.added === true && used.has(role.id));
}
