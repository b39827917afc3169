// A drawing step run every display frame while what it shows moves, and only a few times a
// second once it holds still. An idle studio showed its meters, timeline and clocks through
// display-frame loops that woke the page sixty times a second for nothing; a loop that
// sleeps still notices a change at its next look, and any input or picture event wakes
// every loop at once, so a key, a drag or a seek is followed from its first frame.

export interface FrameHost {
  frame(run: () => void): number;
  cancelFrame(id: number): void;
  timer(run: () => void, ms: number): number;
  cancelTimer(id: number): void;
}

const windowHost: FrameHost = {
  frame: (run) => requestAnimationFrame(run),
  cancelFrame: (id) => cancelAnimationFrame(id),
  timer: (run, ms) => window.setTimeout(run, ms),
  cancelTimer: (id) => window.clearTimeout(id),
};

// Frames without a change before a loop sleeps (about half a second), and its look while
// it sleeps.
export const settleFrames = 30;
export const sleepLookMs = 250;

// Events that may change what a loop shows without the loop seeing it change first: input,
// and the picture starting, seeking or changing its rate (media events reach the document
// in its capture phase only).
export const wakingEvents = ["keydown", "pointerdown", "pointermove", "wheel", "play", "seeking", "seeked", "ratechange"] as const;

const running = new Set<FrameLoop>();
let listening: EventTarget | null = null;
const wakeAll = () => {
  for (const loop of running) loop.wake();
};

export class FrameLoop {
  private frameId: number | null = null;
  private timerId: number | null = null;
  private still = 0;

  // `step` draws what changed and answers whether anything did.
  constructor(
    private readonly step: () => boolean,
    private readonly host: FrameHost = windowHost,
    private readonly events: EventTarget | null = typeof document === "undefined" ? null : document,
  ) {}

  start(): void {
    if (running.has(this)) return;
    running.add(this);
    if (!listening && this.events) {
      listening = this.events;
      for (const name of wakingEvents) listening.addEventListener(name, wakeAll, { capture: true, passive: true });
    }
    this.wake();
  }

  stop(): void {
    running.delete(this);
    this.cancel();
    if (running.size === 0 && listening) {
      for (const name of wakingEvents) listening.removeEventListener(name, wakeAll, { capture: true });
      listening = null;
    }
  }

  // Follows every frame again from the next one.
  wake(): void {
    if (!running.has(this)) return;
    this.still = 0;
    if (this.frameId !== null) return;
    this.cancel();
    this.frameId = this.host.frame(this.onFrame);
  }

  get sleeping(): boolean {
    return this.timerId !== null;
  }

  private cancel(): void {
    if (this.frameId !== null) this.host.cancelFrame(this.frameId);
    if (this.timerId !== null) this.host.cancelTimer(this.timerId);
    this.frameId = null;
    this.timerId = null;
  }

  private readonly onFrame = () => {
    this.frameId = null;
    this.still = this.step() ? 0 : this.still + 1;
    if (!running.has(this) || this.frameId !== null) return;
    if (this.still < settleFrames) this.frameId = this.host.frame(this.onFrame);
    else this.timerId = this.host.timer(this.onLook, sleepLookMs);
  };

  private readonly onLook = () => {
    this.timerId = null;
    if (this.step()) this.wake();
    else if (running.has(this) && this.timerId === null) this.timerId = this.host.timer(this.onLook, sleepLookMs);
  };
}

// Runs `run` every display frame until the answer is called, from inside `run` too: a pass
// that ended in its own frame cancelled the frame already running and then asked for the
// next, so its loop ran on in an idle studio.
export function everyFrame(run: () => void, host: FrameHost = windowHost): () => void {
  let ended = false;
  const tick = () => {
    run();
    if (!ended) id = host.frame(tick);
  };
  let id = host.frame(tick);
  return () => {
    ended = true;
    host.cancelFrame(id);
  };
}
