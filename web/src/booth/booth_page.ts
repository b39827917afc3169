// The booth page's running parts: the scene and clock from the main window, the clock
// estimate's pings, the picture follower and the painting of the cue visuals every frame.
import { reactive, shallowRef } from "vue";
import { listen } from "../bridge/ipc.js";
import { boothSend } from "../bridge/window_ops";
import { applyCueVisual, cueVisual, type ScreenElements } from "../monitor/cue_visual";
import { ClockEstimate, type BoothClock } from "./clock_estimate";
import type { BoothScene } from "./booth_scene";
import { Follower, followedElement } from "../audio/picture_follower";
import { watchPlayingFrames } from "../audio/playing_frames";

export const boothScene = shallowRef<BoothScene | null>(null);

export function startBoothPage(element: HTMLVideoElement, screen: () => ScreenElements | null): () => void {
  const clock = reactive<BoothClock>({ off: null, held: 0, paused: true });
  const estimate = new ClockEstimate();
  const follower = new Follower(followedElement(element), { filmAt: (t) => estimate.filmAt(clock, t), running: () => estimate.running(clock) });
  let frame = 0;
  let pingTimer = 0;
  let pings = 0;

  const paint = () => {
    const els = screen();
    if (!els) return;
    const scene = boothScene.value;
    const now = performance.now();
    const p = estimate.filmAt(clock, now);
    applyCueVisual(els, scene?.pass && estimate.running(clock) && p !== null ? cueVisual(scene.pass, p, clock.paused) : null);
    els.screenRec.classList.toggle("rec", scene?.mode === "rec");
    els.screenRec.classList.toggle("rehearse", scene?.mode === "rehearse");
    if (els.takeNum.textContent !== (scene?.take ?? "")) els.takeNum.textContent = scene?.take ?? "";
  };
  const tick = () => {
    frame = 0;
    follower.tick(performance.now());
    paint();
    if (clock.off !== null) schedule();
  };
  const schedule = () => {
    if (!frame) frame = requestAnimationFrame(tick);
  };

  const endFrames = "requestVideoFrameCallback" in element
    ? watchPlayingFrames(element, (_now, metadata) => follower.onFrame(metadata.mediaTime, metadata.expectedDisplayTime ?? null, performance.now()))
    : () => {};

  const onSeeked = () => follower.seeked();
  const onLoaded = () => {
    schedule();
    void follower.loaded().then(schedule);
  };
  element.addEventListener("seeked", onSeeked);
  element.addEventListener("loadeddata", onLoaded);

  const ping = () => {
    void boothSend({ kind: "ping", t0: performance.now() }).catch(() => {});
    pingTimer = window.setTimeout(ping, ClockEstimate.nextPingAfter(++pings));
  };
  // The hello goes once the studio's answers can be heard.
  const listening = [
    listen("booth:pong", ({ t0, tm }: { t0: number; tm: number }) => estimate.pong(t0, tm, performance.now())),
    listen("booth:scene", (scene: BoothScene | null) => {
      const before = boothScene.value?.picture ?? null;
      boothScene.value = scene;
      const picture = scene?.picture ?? null;
      if (picture !== before) {
        if (picture) element.src = picture;
        else element.removeAttribute("src");
      }
      schedule();
    }),
    listen("booth:clock", (next: BoothClock) => {
      Object.assign(clock, next);
      schedule();
    }),
  ];
  void Promise.all(listening).then(() => {
    ping();
    void boothSend({ kind: "hello" }).catch(() => {});
  });

  // A read-only look at the follower for diagnostics.
  Object.defineProperty(window, "boothDiagnostics", { configurable: true, value: () => follower.diagnostics(estimate) });

  return () => {
    cancelAnimationFrame(frame);
    window.clearTimeout(pingTimer);
    endFrames();
    element.removeEventListener("seeked", onSeeked);
    element.removeEventListener("loadeddata", onLoaded);
    for (const started of listening) void started.then((end: () => void) => end());
  };
}
