// The main window's side of the booth window: opening, placing and closing it as the
// preference and the open project say, one synchronisation at a time; and while it exists,
// the link that sends it the scene and the clock, answers its pings and replays its keys.
import { reactive, shallowRef, watch } from "vue";
import { pictureEngine } from "../audio/engine";
import { AppWindow, createWindow, currentWindow, emitTo, listen, monitors, windowLabels } from "../bridge/ipc.js";
import type { PassTiming } from "../monitor/cue_visual";
import { appState } from "../state/app_state";
import { prefs, savePrefs, type BoothPlacement } from "../state/prefs";
import { FrameLoop } from "../components/frame_loop";
import { pictureUrl } from "../state/project/project_picture";
import { store } from "../state/project/project_store";
import { text } from "../texts/text";
import { boothMinimum, boothPlacement, minimisedGeometry, type Monitor, type Rect } from "./booth_placement";
import { boothScene } from "./booth_scene";
import type { BoothClock } from "./clock_estimate";

const label = "booth";

export const boothState = reactive({ open: false, busy: false, take: "" });
// The running pass's timing, set by the recording while a pass runs.
export const boothPass = shallowRef<PassTiming | null>(null);

let wanted = false;
let closing = false;
let pending: BoothPlacement | null = null;
let booth: AppWindow | null = null;
let endLink: (() => void) | null = null;

interface ShellMonitor {
  name: string;
  x: number;
  y: number;
  workArea: { x: number; y: number; width: number; height: number };
}
const asMonitor = (m: ShellMonitor): Monitor => ({ name: m.name, x: m.x, y: m.y, area: { x: m.workArea.x, y: m.workArea.y, w: m.workArea.width, h: m.workArea.height } });

async function resolvePlacement(saved: BoothPlacement | null): Promise<BoothPlacement> {
  const all = ((await monitors().catch(() => [])) as ShellMonitor[]).map(asMonitor);
  const main = (await currentWindow.currentMonitor().catch(() => null)) as ShellMonitor | null;
  return boothPlacement(saved, all, main ? asMonitor(main) : null, await mainRect());
}

// The main window's outer rectangle; it has no frame of the system's, so its inner size is its outer one.
async function mainRect(): Promise<Rect | null> {
  try {
    const { x, y } = (await currentWindow.outerPosition()) as { x: number; y: number };
    const { width, height } = (await currentWindow.innerSize()) as { width: number; height: number };
    return { x, y, w: width, h: height };
  } catch {
    return null;
  }
}

async function applyPlacement(window: AppWindow, placement: BoothPlacement): Promise<void> {
  if (await window.isFullscreen().catch(() => false)) await window.setFullscreen(false);
  await window.setPosition(placement.x, placement.y);
  await window.setSize(placement.w, placement.h);
  if (placement.full) await window.setFullscreen(true);
}

const markClosed = () => {
  if (prefs.booth?.open) {
    prefs.booth = { ...prefs.booth, open: false };
    savePrefs();
  }
};

// The window's moves and resizes, 400 ms after the last, become the remembered placement.
function rememberPlacement(window: AppWindow): () => void {
  let timer = 0;
  const later = () => {
    clearTimeout(timer);
    timer = setTimeout(async () => {
      if (booth !== window) return;
      try {
        if (await window.isFullscreen()) {
          if (prefs.booth) prefs.booth = { ...prefs.booth, full: true };
        } else {
          const { x, y } = (await window.outerPosition()) as { x: number; y: number };
          const { width, height } = (await window.innerSize()) as { width: number; height: number };
          if (minimisedGeometry(x, width, height)) return;
          prefs.booth = { x, y, w: width, h: height, full: false, open: prefs.booth?.open ?? true };
        }
        savePrefs();
      } catch {
        // the window is gone or did not answer
      }
    }, 400) as unknown as number;
  };
  const ends = [window.onMoved(later), window.onResized(later)];
  return () => {
    clearTimeout(timer);
    for (const end of ends) void end.then((stop: () => void) => stop());
  };
}

const passRuns = () => appState.mode === "rec" || appState.mode === "rehearse";

// The film clock as the booth needs it, in this page's performance time.
export function boothClock(): BoothClock {
  const { element, clock } = pictureEngine();
  const offset = clock.offset();
  const stalled = clock.stalled();
  if (offset !== null && !stalled && (!element.paused || passRuns())) return { off: offset, held: 0, paused: element.paused };
  const held = stalled ? (clock.filmAt() ?? element.currentTime) : element.currentTime;
  return { off: null, held, paused: element.paused };
}

// Whether a clock needs sending: a change beyond half a millisecond or half a frame's
// hundredth, a change of state, or a second gone by.
export function clockChanged(last: { clock: BoothClock; at: number } | null, next: BoothClock, now: number): boolean {
  if (!last) return true;
  const { clock } = last;
  if (clock.paused !== next.paused || (clock.off === null) !== (next.off === null)) return true;
  if (clock.off !== null && next.off !== null && Math.abs(clock.off - next.off) >= 0.5) return true;
  if (Math.abs(clock.held - next.held) >= 0.0005) return true;
  return now - last.at >= 1000;
}

let lastClock: { clock: BoothClock; at: number } | null = null;
let lastScene = "";

export function sendBoothClock(): void {
  if (!boothState.open) return;
  const next = boothClock();
  const now = performance.now();
  if (!clockChanged(lastClock, next, now)) return;
  lastClock = { clock: next, at: now };
  void emitTo(label, "booth:clock", next).catch(() => {});
}

function sceneNow() {
  const lineIndex = appState.liveIx ?? (store.project && store.project.script.lines.length > 0 ? appState.lineIx : null);
  return boothScene({ project: store.project, lineIndex, pictureUrl: store.project && pictureUrl(store.project), take: boothState.take, mode: appState.mode, pass: boothPass.value });
}

function sendScene(force = false): void {
  const scene = JSON.stringify(sceneNow());
  if (!force && scene === lastScene) return;
  lastScene = scene;
  void emitTo(label, "booth:scene", JSON.parse(scene)).catch(() => {});
}

async function startLink(): Promise<() => void> {
  const { element } = pictureEngine();
  const stopScene = watch(sceneNow, () => sendScene(), { deep: true });
  const onPicture = () => sendBoothClock();
  const pictureEvents = ["play", "pause", "seeked", "ratechange", "emptied"];
  for (const name of pictureEvents) element.addEventListener(name, onPicture);
  // The clock is looked at every display frame while the picture plays or a pass runs; held
  // still, the loop sleeps and looks a few times a second, so an idle booth costs nothing.
  const ticks = new FrameLoop(() => {
    sendBoothClock();
    return !element.paused || passRuns();
  });
  ticks.start();
  // Heard before the window exists, so its first hello is never missed.
  const ends = await Promise.all([
    listen("booth:ping", ({ t0 }: { t0: number }) => void emitTo(label, "booth:pong", { t0, tm: performance.now() }).catch(() => {})),
    listen("booth:hello", () => {
      lastScene = "";
      lastClock = null;
      sendScene(true);
      sendBoothClock();
    }),
    listen("booth:key", (key: { key: string; code: string; ctrl: boolean; shift: boolean; alt: boolean; meta: boolean; repeat: boolean }) =>
      document.dispatchEvent(
        new KeyboardEvent("keydown", { key: key.key, code: key.code, ctrlKey: key.ctrl, shiftKey: key.shift, altKey: key.alt, metaKey: key.meta, repeat: key.repeat, bubbles: true, cancelable: true }),
      ),
    ),
  ]);
  return () => {
    stopScene();
    for (const name of pictureEvents) element.removeEventListener(name, onPicture);
    ticks.stop();
    for (const end of ends) void end();
  };
}

// Forgets the window and ends the link; a close by the user also marks the preference closed.
function closed(window: AppWindow, byUser: boolean): void {
  if (booth !== window) return;
  booth = null;
  endLink?.();
  endLink = null;
  boothState.open = false;
  lastClock = null;
  lastScene = "";
  if (byUser) markClosed();
}

const hasBooth = async () => ((await windowLabels().catch(() => [])) as string[]).includes(label);

// A booth window left from before goes first, and is gone before a new one takes its label.
async function destroyLeftover(): Promise<void> {
  if (!(await hasBooth())) return;
  await new AppWindow(label).destroy().catch(() => {});
  for (let i = 0; i < 40 && (await hasBooth()); i++) await new Promise((resolve) => setTimeout(resolve, 50));
}

async function openBooth(): Promise<void> {
  await destroyLeftover();
  const placement = await resolvePlacement(prefs.booth);
  endLink = await startLink();
  let window: AppWindow;
  try {
    window = await createWindow(label, { title: text("booth.windowTitle"), visible: false, minWidth: boothMinimum.w, minHeight: boothMinimum.h, theme: "dark", background: "#0c0b0b", decorations: false });
  } catch (failure) {
    endLink();
    endLink = null;
    throw failure;
  }
  booth = window;
  boothState.open = true;
  const endRemember = rememberPlacement(window);
  void window.onDestroyed(() => {
    endRemember();
    closed(window, true);
  });
  try {
    await applyPlacement(window, placement);
    await window.show();
  } catch (failure) {
    closed(window, false);
    await window.destroy().catch(() => {});
    throw failure;
  }
  if (prefs.booth?.open) {
    prefs.booth = placement;
    savePrefs();
  }
}

async function closeBooth(): Promise<void> {
  const window = booth;
  if (!window) return;
  closed(window, false);
  await window.destroy().catch(() => {});
}

async function syncRound(): Promise<void> {
  if (!prefs.booth?.open || !store.project || closing) {
    pending = null;
    return closeBooth();
  }
  if (!booth) {
    pending = null;
    try {
      await openBooth();
    } catch (failure) {
      markClosed();
      throw failure;
    }
    return;
  }
  if (pending) {
    const placement = await resolvePlacement(pending);
    pending = null;
    if (booth) await applyPlacement(booth, placement);
    if (prefs.booth?.open) {
      prefs.booth = placement;
      savePrefs();
    }
  }
}

// One loop at a time; a request during a round adds one more round.
export async function requestBoothSync(): Promise<void> {
  wanted = true;
  if (boothState.busy) return;
  boothState.busy = true;
  try {
    while (wanted) {
      wanted = false;
      await syncRound();
    }
  } finally {
    boothState.busy = false;
  }
}

export async function showBooth(): Promise<void> {
  if (booth) return void booth.setFocus().catch(() => {});
  if (!store.project) return;
  prefs.booth = await resolvePlacement(prefs.booth);
  savePrefs();
  await requestBoothSync();
}

export async function hideBooth(): Promise<void> {
  markClosed();
  await requestBoothSync();
}

export const toggleBooth = () => (boothState.open ? hideBooth() : showBooth());

export async function setBoothPlacement(placement: BoothPlacement | null): Promise<void> {
  prefs.booth = placement ?? (prefs.booth ? { ...prefs.booth, open: false } : null);
  savePrefs();
  if (placement?.open) pending = placement;
  await requestBoothSync();
}

export async function shutDownBooth(): Promise<void> {
  closing = true;
  await requestBoothSync();
}

// Every change of the open project brings the booth window back or takes it away.
export function installBoothLink(): () => void {
  return watch(
    () => store.project?.id ?? null,
    () => void requestBoothSync().catch(() => {}),
    { immediate: true },
  );
}
