// The free takes' text fill: when each mode fills, and an "idle" fill giving way to a recording.
import { describe, expect, it } from "vitest";
import { FillQueue, fillMode, type FillMode } from "../../src/proof/fill_queue";

function rig(mode: FillMode) {
  const host = {
    mode: () => mode,
    busy: false,
    ready: true,
    started: [] as string[],
    cancels: 0,
    finish: new Map<string, () => void>(),
  };
  const queue: FillQueue = new FillQueue({
    mode: () => host.mode(),
    recordingBusy: () => host.busy,
    ready: (): boolean => host.ready && queue.running === null,
    fill: (file) => {
      host.started.push(file);
      return new Promise<void>((resolve) => host.finish.set(file, resolve));
    },
    cancel: () => void host.cancels++,
  });
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  return { host, queue, settle };
}

describe("the text fill", () => {
  it("reads 'auto' as 'idle' here and as 'now' only on a Mac", () => {
    expect(fillMode("auto", false)).toBe("idle");
    expect(fillMode("auto", true)).toBe("now");
    expect(fillMode("button", true)).toBe("button");
  });

  it("in 'now' fills at once, even while recording, one take at a time and each once", async () => {
    const { host, queue, settle } = rig("now");
    host.busy = true;
    queue.queue("A-t1.wav");
    queue.queue("B-t1.wav");
    queue.queue("B-t1.wav");
    queue.queue("A-t1.wav");
    expect(host.started).toEqual(["A-t1.wav"]);
    host.finish.get("A-t1.wav")!();
    await settle();
    expect(host.started).toEqual(["A-t1.wav", "B-t1.wav"]);
  });

  it("in 'idle' waits for recording to stop, stops a fill when recording starts and retries it after", async () => {
    const { host, queue, settle } = rig("idle");
    host.busy = true;
    queue.queue("A-t1.wav");
    expect(host.started).toEqual([]);
    host.busy = false;
    queue.changed();
    expect(host.started).toEqual(["A-t1.wav"]);
    host.busy = true;
    queue.changed();
    expect(host.cancels).toBe(1);
    expect(queue.files).toEqual(["A-t1.wav"]);
    host.finish.get("A-t1.wav")!(); // the cancelled recognition answers
    await settle();
    expect(host.started).toEqual(["A-t1.wav"]);
    host.busy = false;
    queue.changed();
    expect(host.started).toEqual(["A-t1.wav", "A-t1.wav"]);
  });

  it("in 'button' and 'off' queues nothing and empties the queue", () => {
    for (const mode of ["button", "off"] as const) {
      const { host, queue } = rig(mode);
      queue.queue("A-t1.wav");
      expect(queue.files).toEqual([]);
      expect(host.started).toEqual([]);
    }
    const { host, queue } = rig("idle");
    host.busy = true;
    queue.queue("A-t1.wav");
    host.mode = () => "off";
    queue.changed();
    expect(queue.files).toEqual([]);
  });

  it("waits without a model or a project, and fills once one is there", () => {
    const { host, queue } = rig("now");
    host.ready = false;
    queue.queue("A-t1.wav");
    expect(host.started).toEqual([]);
    host.ready = true;
    queue.pump();
    expect(host.started).toEqual(["A-t1.wav"]);
  });
});
