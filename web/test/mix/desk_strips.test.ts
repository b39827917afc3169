import { describe, expect, it } from "vitest";
import { deskStrips } from "../../src/mix/desk_strips";
import type { ScriptLine } from "../../src/bridge/project_records";

const line = (id: string, roleId?: string, cut?: number): ScriptLine => ({ id, text: "", window: [0, 1], ...(roleId ? { roleId } : {}), ...(cut ? { cut } : {}) });

describe("the desk's strips", () => {
  const roles = [{ id: "r1", name: "Anna", actor: "Olha" }, { id: "r2", name: "Boris" }];
  const lines = [line("1", "r1"), line("2", "r2"), line("3", "r2"), line("4", "r2", 3), line("5"), line("6", "gone")];

  it("has a strip per role in script order, one for lines without a known role, then the buses", () => {
    const strips = deskStrips(roles, lines, { bed: { kind: "me", mute: true }, roles: { r2: { db: -3, mute: false, pan: 0 } } }, []);
    expect(strips.map((strip) => [strip.id, strip.name, strip.sub, strip.value])).toEqual([
      ["role:r1", "Anna", "Olha", 0],
      ["role:r2", "Boris", "2 lines", -3],
      ["role:", "No role", "2 lines", 0],
      ["dialogue", "Dialogue", "all roles", 0],
      ["bed", "Bed", "M&E", 0],
      ["master", "Master", "before delivery", 0],
    ]);
    expect(strips.find((strip) => strip.id === "bed")).toMatchObject({ muted: true, dim: true, canMute: true, canSolo: false });
  });

  it("names the one strip of a script without roles \"Lines\" and leaves out a bed of none", () => {
    const strips = deskStrips([], [line("1")], {}, []);
    expect(strips.map((strip) => strip.name)).toEqual(["Lines", "Dialogue", "Master"]);
  });

  it("dims the muted and the soloed-out roles and the bed under any solo", () => {
    const strips = deskStrips(roles, lines.slice(0, 3), { bed: { kind: "original" }, roles: { r1: { db: 0, mute: true, pan: 0 } } }, ["r2"]);
    const of = (id: string) => strips.find((strip) => strip.id === id)!;
    expect([of("role:r1").dim, of("role:r2").dim, of("role:r2").soloed, of("bed").dim, of("bed").sub]).toEqual([true, false, true, true, "original"]);
  });
});
