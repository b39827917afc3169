import { nextTick } from "vue";
import { describe, expect, it } from "vitest";
import { boothPass, boothState } from "../../src/booth/booth_link";
import { actionOf } from "../../src/keys/command_table";
import { idleStatus, livePass, wirePasses } from "../../src/record/pass_control";
import { appState, setStatus } from "../../src/state/app_state";
import { store } from "../../src/state/project/project_store";
import { Desk, line, openFixture, resetDesk, statusText } from "./pass_rig";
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

describe("the status line's place", () => {
  it("a message holds in its workspace, screen and project; Record's own line shows only in Record", async () => {
    resetDesk();
    openFixture([line("L1", 10, 12)], false);
    const desk = new Desk(false);
    wirePasses(() => desk.services);
    appState.S = { id: "p1", title: "Film", short: null };
    const end = installStudio();
    setStatus("ok", "Preset “warm” saved.");
    appState.view = "fx";
    expect(statusText()).toBe("");
    // a stop of playback in another workspace asks for the idle line
    idleStatus();
    desk.machine.idleStatus();
    expect(statusText()).toBe("");
    appState.view = "rec";
    await nextTick();
    expect(statusText()).toBe("The microphone isn't on yet. Space turns it on and starts recording.");
    setStatus("err", "The mix wasn't built: the bed is missing");
    store.project = { ...store.project!, id: "p2" };
    appState.S = { id: "p2", title: "Other", short: null };
    await nextTick();
    expect(statusText()).toBe("The microphone isn't on yet. Space turns it on and starts recording.");
    appState.screen = "library";
    idleStatus();
    await nextTick();
    expect(statusText()).toBe("");
    end();
    store.project = null;
  });
});
