import { describe, expect, it } from "vitest";
import "../../src/main/wiring";
import { installDelivery } from "../../src/main/delivery_wiring";
import { processResult } from "../../src/sound/process_takes";
import { normalise, type OpenBundle } from "../../src/state/project/open_project";
import { closeProject, store } from "../../src/state/project/project_store";
import { answerIpc } from "../support/ipc";

const bundle = (id: string) =>
  ({
    id, project: { title: id, kind: "video", created: "" },
    script: { lines: [], roles: [], revisions: [] },
    film: { rate: { num: 25, den: 1 }, frames: 250, timecode: "00:00:00:00" },
    state: { lines: {}, takes: {} }, mix: {}, rev: 1, takes: [], trash: [], processed: [],
    cues: null, fresh: null, roomTone: null, picture: false, exchange: null, original: null,
  }) as unknown as OpenBundle;

describe("a closed project leaves nothing in the views", () => {
  it("its processing failure and the lines it missed go with it", async () => {
    answerIpc();
    installDelivery();
    store.project = normalise(bundle("first"));
    Object.assign(processResult, { failure: "The voice chain needs its noise model.", missing: ["L2"] });
    expect(await closeProject()).toBe(true);
    expect(processResult).toEqual({ failure: "", missing: [] });
  });
});
