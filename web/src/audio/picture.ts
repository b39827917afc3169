// The one picture element that shows the film, its seek with a time-out, and its recovery
// from media errors.
import type { Clock } from "./clock";
import { engineFailure } from "./failures";

const haveNothing = 0;
const haveMetadata = 1;
const haveCurrentData = 2;

export function createPictureElement(document: Document): HTMLVideoElement {
  const element = document.createElement("video");
  element.preload = "auto";
  element.playsInline = true;
  element.disablePictureInPicture = true;
  element.crossOrigin = "anonymous";
  return element;
}

// A step within one frame: far enough that the web view seeks rather than ignoring it.
const repaintStep = 0.001;

// Puts the picture element in the view that shows it. Moved to another parent, the web view
// shows a paused element black until it seeks, though it holds the frame, and a seek to the
// time it stands at is ignored: it steps within the frame and back, unless it was sought
// elsewhere meanwhile, so the frame at the current time shows at once.
export function placePicture(element: HTMLVideoElement, parent: HTMLElement): void {
  parent.append(element);
  if (!element.paused || element.readyState < haveMetadata) return;
  const at = element.currentTime;
  const stepped = at + repaintStep;
  element.addEventListener("seeked", () => element.currentTime === stepped && (element.currentTime = at), { once: true });
  element.currentTime = stepped;
}

// With a sound server, a picture that stands loaded but never played starts only as much
// later as it stood (its pipeline's sound clock ran on meanwhile), so a pass's picture
// missed its first frames for seconds. Played once, muted, as soon as its data is there, it
// starts at once whenever the film does. Answers the function that stops the watch.
export function primeOnLoad(element: HTMLMediaElement): () => void {
  const prime = () => {
    if (!element.paused) return;
    const muted = element.muted;
    const at = element.currentTime;
    element.muted = true;
    const settle = () => {
      element.pause();
      element.muted = muted;
      if (element.currentTime !== at) element.currentTime = at;
    };
    element.play().then(settle, () => (element.muted = muted));
  };
  element.addEventListener("loadeddata", prime);
  return () => element.removeEventListener("loadeddata", prime);
}

// Starts the picture and answers a promise that only ever fails: when the play is refused.
// After a seek the web view at times leaves a play's promise unsettled for good while the
// picture plays on, so a caller waits for the frames the picture presents, not for the play.
export function playRefusal(play: () => Promise<void>): Promise<never> {
  const refusal = new Promise<never>((_, reject) => void play().catch(reject));
  // a refusal that comes after the frames has no one waiting for it
  refusal.catch(() => {});
  return refusal;
}

const seekLimitMs = 4000;
const endMargin = 0.05;
const closeEnough = 0.004;

function hasSource(element: HTMLMediaElement): boolean {
  return Boolean(element.currentSrc || element.getAttribute("src"));
}

// Resolves on the first of the named events, or rejects after the time-out.
function firstEvent(element: HTMLMediaElement, clock: Clock, names: string[], ms: number): Promise<string> {
  return new Promise((resolve, reject) => {
    const handlers = names.map((name) => [name, () => finish(() => resolve(name))] as const);
    const timer = clock.setTimeout(() => finish(() => reject(engineFailure("pictureSeek"))), ms);
    const finish = (settle: () => void) => {
      clock.clearTimeout(timer);
      for (const [name, handler] of handlers) element.removeEventListener(name, handler);
      settle();
    };
    for (const [name, handler] of handlers) element.addEventListener(name, handler);
  });
}

export async function seekPicture(element: HTMLMediaElement, t: number, clock: Clock): Promise<void> {
  if (!hasSource(element)) throw engineFailure("noPicture");
  const reloading = element.error !== null;
  const target = () => {
    const end = Number.isFinite(element.duration) ? element.duration : 1e9;
    return Math.min(Math.max(t, 0), end - endMargin);
  };
  if (!reloading && Math.abs(element.currentTime - target()) <= closeEnough && element.readyState >= haveCurrentData) return;
  const started = clock.now();
  // Without metadata, setting the time only sets where playing starts and fires no
  // "seeked": wait for the metadata first (after a reload, or a freshly set source).
  if (reloading || element.readyState === haveNothing) {
    if (reloading) element.load();
    const loaded = await firstEvent(element, clock, ["loadedmetadata", "error"], seekLimitMs);
    if (loaded === "error") throw engineFailure("pictureLoad");
  }
  const left = Math.max(0, seekLimitMs - (clock.now() - started));
  const seeked = firstEvent(element, clock, ["seeked", "error"], left);
  element.currentTime = target();
  if ((await seeked) === "error") throw engineFailure("pictureLoad");
}

const maxRetries = 3;
const retryStepMs = 300;

// Reloads an element after a media error, at most three times between loads of its data,
// waiting 300 ms times the attempt's number and for the element to be paused, and returns
// it to where it was.
export function recoverFromErrors(element: HTMLMediaElement, clock: Clock): void {
  let retries = 0;
  let waitingForPause = false;
  const whenPaused = (run: () => void) => {
    if (element.paused) run();
    else if (!waitingForPause) {
      waitingForPause = true;
      element.addEventListener(
        "pause",
        () => {
          waitingForPause = false;
          run();
        },
        { once: true },
      );
    }
  };
  const retry = () => {
    if (!hasSource(element) || !element.error || retries >= maxRetries) return;
    retries++;
    const at = element.currentTime;
    clock.setTimeout(
      () =>
        whenPaused(() => {
          element.load();
          element.addEventListener("loadedmetadata", () => (element.currentTime = at), { once: true });
        }),
      retryStepMs * retries,
    );
  };
  element.addEventListener("loadeddata", () => (retries = 0));
  element.addEventListener("error", () => whenPaused(retry));
}
