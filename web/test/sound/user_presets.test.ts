import { describe, expect, it } from "vitest";
import type { UserPreset } from "../../src/bridge/command_records";
import { merged, normalise } from "../../src/model/recipe";
import { UserPresets } from "../../src/sound/user_presets";

function rig(stored: UserPreset[]) {
  const saves: UserPreset[][] = [];
  const failures: [string, string][] = [];
  const parts = {
    folder: "/lib",
    failSave: false,
    inFlight: 0,
    most: 0,
  };
  const presets = new UserPresets({
    load: async () => stored,
    save: async (list) => {
      parts.most = Math.max(parts.most, ++parts.inFlight);
      await new Promise((go) => setTimeout(go, 5));
      parts.inFlight--;
      if (parts.failSave) throw new Error("disk full");
      saves.push(list);
      return list;
    },
    folder: () => parts.folder,
    failed: (kind, failure) => failures.push([kind, (failure as Error).message]),
  });
  return { presets, saves, failures, parts };
}

const warm = { kind: "voice", name: "warm", fx: normalise({ v: 3, warmth: 80 }) } as UserPreset;
const warmCharacter = { kind: "character", name: "warm", fx: normalise({ v: 3, ring: 40 }) } as UserPreset;

describe("user presets", () => {
  it("replaces a preset of the same kind whatever the letter case, one save at a time", async () => {
    const { presets, saves, parts } = rig([warm, warmCharacter]);
    const fx = merged(normalise(null), { warmth: 30 });
    const results = await Promise.all([presets.save("voice", " Warm ", fx), presets.save("voice", "Bright", fx)]);
    expect(results).toEqual([true, true]);
    expect(parts.most).toBe(1);
    expect(saves[0].map((preset) => [preset.kind, preset.name])).toEqual([["voice", "Warm"], ["character", "warm"]]);
    expect(presets.state.list.map((preset) => preset.name)).toEqual(["Warm", "warm", "Bright"]);
    expect(presets.of("voice")[0].fx).toEqual(fx);
    expect(await presets.remove("voice", "Bright")).toBe(true);
    expect(presets.of("voice").map((preset) => preset.name)).toEqual(["Warm"]);
  });

  it("a failed save keeps the list and says why", async () => {
    const { presets, failures, parts } = rig([warm]);
    await presets.load();
    parts.failSave = true;
    expect(await presets.save("voice", "Other", normalise(null))).toBe(false);
    expect(presets.state.list).toEqual([warm]);
    expect(failures).toEqual([["save", "disk full"]]);
  });

  it("a change begun in another library does nothing", async () => {
    const { presets, saves, parts } = rig([warm]);
    await presets.load();
    const saving = presets.save("voice", "Late", normalise(null));
    parts.folder = "/other";
    expect(await saving).toBe(false);
    expect(saves).toHaveLength(0);
  });
});
