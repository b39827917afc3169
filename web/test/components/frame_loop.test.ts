import { afterEach, describe, expect, it } from "vitest";
import { everyFrame, FrameLoop, settleFrames, sleepLookMs, wakingEvents, type FrameHost } from "../../src/components/frame_loop";

// Display frames and timers that run only when the test says so.
class FakeHost implements FrameHost {
  frames = new Map<number, () => void>();
  timers = new Map<number, { run: () => void; ms: number }>();
  private next = 1;
  frame(run: () => void): number {
    this.frames.set(this.next, run);
    return this.next++;
  }
  cancelFrame(id: number): void {
    this.frames.delete(id);
  }
  timer(run: () => void, ms: number): number {
    this.timers.set(this.next, { run, ms });
    return this.next++;
  }
  cancelTimer(id: number): void {
    this.timers.delete(id);
  }
  // Runs the frame callbacks pending now; answers how many ran.
  tick(): number {
    const due = [...this.frames.values()];
    this.frames.clear();
    for (const run of due) run();
    return due.length;
  }
  look(): number {
    const due = [...this.timers.values()];
    this.timers.clear();
    for (const { run } of due) run();
    return due.length;
  }
}

const loops: FrameLoop[] = [];
afterEach(() => loops.splice(0).forEach((loop) => loop.stop()));

// A loop whose step reports a change while `moving` holds; it counts its steps.
function loopOn(host: FakeHost, events: EventTarget | null = null) {
  const state = { moving: true, steps: 0 };
  const loop = new FrameLoop(() => (state.steps++, state.moving), host, events);
  loops.push(loop);
  return { loop, state };
}

describe("a drawing loop that sleeps while nothing changes", () => {
  it("steps every frame while it changes, sleeps after its settling frames, and its sleeping looks find the next change", () => {
    const host = new FakeHost();
    const { loop, state } = loopOn(host);
    loop.start();
    for (let i = 0; i < 100; i++) expect(host.tick()).toBe(1);
    expect(state.steps).toBe(100);

    state.moving = false;
    for (let i = 0; i < settleFrames; i++) expect(host.tick()).toBe(1);
    // Asleep: no frame asked for, one look on a timer.
    expect(host.frames.size).toBe(0);
    expect([...host.timers.values()].map((t) => t.ms)).toEqual([sleepLookMs]);
    expect(loop.sleeping).toBe(true);
    for (let i = 0; i < 5; i++) expect(host.look()).toBe(1);
    expect(host.frames.size).toBe(0);

    // A look that finds a change follows every frame again.
    state.moving = true;
    host.look();
    expect(host.timers.size).toBe(0);
    expect(host.frames.size).toBe(1);
    expect(loop.sleeping).toBe(false);
  });

  it("a change in the settling frames starts the count again", () => {
    const host = new FakeHost();
    const { loop, state } = loopOn(host);
    loop.start();
    state.moving = false;
    for (let i = 0; i < settleFrames - 1; i++) host.tick();
    state.moving = true;
    host.tick();
    state.moving = false;
    for (let i = 0; i < settleFrames - 1; i++) host.tick();
    expect(host.frames.size).toBe(1);
    host.tick();
    expect(host.frames.size).toBe(0);
    expect(loop.sleeping).toBe(true);
  });

  it.each(wakingEvents)("a %s event on the document wakes every sleeping loop at once", (name) => {
    const host = new FakeHost();
    const events = new EventTarget();
    const one = loopOn(host, events);
    const two = loopOn(host, events);
    one.state.moving = two.state.moving = false;
    one.loop.start();
    two.loop.start();
    for (let i = 0; i < settleFrames; i++) host.tick();
    expect(one.loop.sleeping && two.loop.sleeping).toBe(true);
    events.dispatchEvent(new Event(name));
    expect(host.timers.size).toBe(0);
    expect(host.frames.size).toBe(2);
    // Woken, they follow frames until they settle again.
    for (let i = 0; i < settleFrames - 1; i++) expect(host.tick()).toBe(2);
    expect(host.tick()).toBe(2);
    expect(host.frames.size).toBe(0);
  });

  it("a stopped loop asks for nothing and no event restarts it", () => {
    const host = new FakeHost();
    const events = new EventTarget();
    const { loop, state } = loopOn(host, events);
    loop.start();
    host.tick();
    loop.stop();
    expect(host.frames.size + host.timers.size).toBe(0);
    events.dispatchEvent(new Event("keydown"));
    loop.wake();
    expect(host.frames.size + host.timers.size).toBe(0);
    expect(state.steps).toBe(1);

    // Stopped while asleep, its look is cancelled too.
    const asleep = loopOn(host, events);
    asleep.state.moving = false;
    asleep.loop.start();
    for (let i = 0; i < settleFrames; i++) host.tick();
    expect(host.timers.size).toBe(1);
    asleep.loop.stop();
    expect(host.frames.size + host.timers.size).toBe(0);
  });
});

describe("a loop run every display frame", () => {
  it.each([
    ["from outside", false],
    ["from inside its own frame", true],
  ])("stops for good when stopped %s", (_how, inside) => {
    const host = new FakeHost();
    let runs = 0;
    let stop: () => void = () => {};
    stop = everyFrame(() => {
      runs++;
      if (inside && runs === 3) stop();
    }, host);
    for (let i = 0; i < 3; i++) expect(host.tick()).toBe(1);
    if (!inside) stop();
    expect(host.frames.size).toBe(0);
    for (let i = 0; i < 5; i++) host.tick();
    expect(runs).toBe(3);
  });
});
