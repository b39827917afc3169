import { describe, expect, it } from "vitest";
import { SaveQueue, type Saved } from "../../../src/state/project/save_queue";

// Timers that run only when the test moves time on.
function fakeTimers() {
  let now = 0;
  let next = 1;
  const timers = new Map<number, { at: number; run: () => void }>();
  return {
    clock: {
      setTimeout: (run: () => void, ms: number) => (timers.set(next, { at: now + ms, run }), next++),
      clearTimeout: (id: number) => void timers.delete(id),
    },
    async advance(ms: number) {
      now += ms;
      for (const [id, timer] of [...timers].sort((a, b) => a[1].at - b[1].at))
        if (timer.at <= now) {
          timers.delete(id);
          timer.run();
        }
      for (let i = 0; i < 10; i++) await Promise.resolve();
    },
    pending: () => timers.size,
  };
}

function setup() {
  const timers = fakeTimers();
  const calls: { id: string; rev: number; script: unknown; state: unknown; mix: unknown }[] = [];
  let fail: unknown = null;
  let release: (() => void) | null = null;
  let hold = false;
  const failures: unknown[] = [];
  const queue = new SaveQueue(
    timers.clock,
    async (id, rev, script, state, mix) => {
      calls.push({ id, rev, script, state, mix });
      if (hold) await new Promise<void>((resolve) => (release = resolve));
      if (fail) throw fail;
      return rev + 1;
    },
    { saving: () => {}, failed: (failure) => failures.push(failure) },
  );
  const project: Saved = { id: "p1", rev: 3, script: { lines: [] }, state: { lines: {} }, mix: {} };
  return {
    timers, calls, queue, project, failures,
    fail: (failure: unknown) => (fail = failure),
    hold: (on: boolean) => (hold = on),
    release: () => release?.(),
  };
}

describe("save queue", () => {
  it.each([
    ["state", 250],
    ["mix", 250],
    ["script", 400],
  ] as const)("saves %s %i ms after the last change", async (doc, delay) => {
    const { timers, calls, queue, project } = setup();
    queue.markDirty(project, doc);
    await timers.advance(delay - 1);
    expect(calls).toHaveLength(0);
    await timers.advance(1);
    expect(calls).toHaveLength(1);
    expect(calls[0][doc]).toEqual(project[doc]);
    expect(Object.entries(calls[0]).filter(([, value]) => value === null).length).toBe(2);
    expect(project.rev).toBe(4);
    expect(queue.unsaved()).toBe(false);
  });

  it("sends deep copies of every dirty document in one call with the last revision", async () => {
    const { timers, calls, queue, project } = setup();
    queue.markDirty(project, "state");
    queue.markDirty(project, "script");
    await timers.advance(400);
    expect(calls).toEqual([{ id: "p1", rev: 3, script: { lines: [] }, state: { lines: {} }, mix: null }]);
    expect(calls[0].script).not.toBe(project.script);
  });

  it("keeps a failed save dirty, and the next change sends both documents with the same revision", async () => {
    const { timers, calls, queue, project, fail, failures } = setup();
    const stale = { code: "project.stale" };
    fail(stale);
    queue.markDirty(project, "script");
    await timers.advance(400);
    expect(failures.at(-1)).toBe(stale);
    expect(queue.unsaved("p1")).toBe(true);
    // No timer retries by itself.
    expect(timers.pending()).toBe(0);
    await timers.advance(10_000);
    expect(calls).toHaveLength(1);
    fail(null);
    queue.markDirty(project, "state");
    await timers.advance(250);
    expect(calls).toHaveLength(2);
    expect(calls[1].rev).toBe(3);
    expect(calls[1].script).not.toBeNull();
    expect(calls[1].state).not.toBeNull();
    expect(failures.at(-1)).toBeNull();
    expect(queue.unsaved()).toBe(false);
  });

  it("a flush fails with the failure and leaves the documents dirty", async () => {
    const { queue, project, fail } = setup();
    fail({ code: "project.stale" });
    queue.markDirty(project, "mix");
    await expect(queue.flush()).rejects.toEqual({ code: "project.stale" });
    expect(queue.dirtyDocs("p1")).toEqual(["mix"]);
  });

  it("never overlaps two saves: a change during a save goes in the next call", async () => {
    const { timers, calls, queue, project, hold, release } = setup();
    hold(true);
    queue.markDirty(project, "state");
    await timers.advance(250);
    expect(calls).toHaveLength(1);
    queue.markDirty(project, "script");
    const flushed = queue.flush("p1");
    await timers.advance(1000);
    expect(calls).toHaveLength(1);
    hold(false);
    release();
    await flushed;
    expect(calls).toHaveLength(2);
    expect(calls[1]).toMatchObject({ rev: 4, state: null });
    expect(project.rev).toBe(5);
  });

  it("a project object opened again starts a new entry", async () => {
    const { timers, calls, queue, project } = setup();
    queue.markDirty(project, "script");
    const reopened = { ...project, rev: 9 };
    queue.markDirty(reopened, "state");
    await timers.advance(400);
    expect(calls).toHaveLength(1);
    expect(calls[0]).toMatchObject({ rev: 9, script: null });
  });
});
