import { nextTick } from "vue";
import { describe, expect, it } from "vitest";
import { boothPass, boothState } from "../../src/booth/booth_link";
import { actionOf } from "../../src/keys/command_table";
import { livePass } from "../../src/record/pass_control";
import { installStudio } from "../../src/main/wiring";
import type { Pass } from "../../src/record/pass_model";

describe("the recording's keys and the booth's view of the pass", () => {
  it("registers the Record view's commands and mirrors the running pass to the booth", async () => {
    const end = installStudio();
    const ids = ["rec.transport", "rec.cancel", "rec.rehearse", "rec.rehearseNow", "rec.punch", "rec.cycle", "rec.short", "rec.picture"];
    expect(ids.filter((id) => !actionOf(id))).toEqual([]);
    const timing = { ws: 10, len: 2, beat: 0.625, pre: 3, beeps: true, leader: false };
    livePass.value = { free: false, timing, tag: "L1 · take 2" } as Pass;
    await nextTick();
    expect(boothPass.value).toEqual(timing);
    expect(boothState.take).toBe("L1 · take 2");
    livePass.value = { free: true, timing, tag: "F1 · take 1" } as Pass;
    await nextTick();
    expect(boothPass.value).toBeNull();
    livePass.value = null;
    await nextTick();
    expect(boothState.take).toBe("");
    end();
    expect(ids.filter((id) => actionOf(id))).toEqual([]);
  });
});
