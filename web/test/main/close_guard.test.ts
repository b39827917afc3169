import { afterEach, describe, expect, it } from "vitest";
import { AppError } from "../../src/bridge/errors";
import { mayClose } from "../../src/main/close_guard";
import { appState, clearBanner } from "../../src/state/app_state";
import { recovery, type HeldTake } from "../../src/saving/recovery";
import { setSaveFlusher } from "../../src/state/save_state";
import { answerIpc } from "../support/ipc";

const take = (spooled: boolean): HeldTake => ({
  project: "p", title: "P", line: "L1", capture: crypto.randomUUID(), error: { code: "io" }, meta: {}, seconds: 1, wav: spooled ? null : new Uint8Array(4), spooled, spoolError: null,
});

afterEach(() => {
  recovery.takes = [];
  setSaveFlusher(async () => {});
  clearBanner();
});

describe("the close guard", () => {
  it("a failed save keeps the window open with its banner", async () => {
    const calls = answerIpc();
    setSaveFlusher(async () => {
      throw new AppError("project.stale");
    });
    expect(await mayClose(() => true)).toBe(false);
    expect(appState.banner?.msg).toBe(
      "The project wasn't saved: The project was changed elsewhere: open it again so those changes are not overwritten. The window stays open.",
    );
    expect(calls).toEqual([]);
  });

  it("a take only in memory keeps the window open, again and again; a spooled one does not", async () => {
    answerIpc();
    recovery.takes = [take(false), take(true)];
    expect(await mayClose(() => false)).toBe(false);
    expect(appState.banner?.msg).toBe("There are unsaved takes (1). Save or download them before closing.");
    clearBanner();
    expect(await mayClose(() => false)).toBe(false);
    expect(appState.banner).not.toBeNull();
    recovery.takes = [take(true)];
    expect(await mayClose(() => false)).toBe(true);
  });

  it("otherwise ends the telemetry session when enabled and lets the window go", async () => {
    const calls = answerIpc();
    expect(await mayClose(() => true)).toBe(true);
    expect(calls.map((call) => [call.name, call.json])).toEqual([["telemetry_close", {}]]);
    const quiet = answerIpc();
    expect(await mayClose(() => false)).toBe(true);
    expect(quiet).toEqual([]);
  });
});
