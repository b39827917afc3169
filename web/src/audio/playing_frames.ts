// Work that runs only while the picture plays. A frame callback left waiting on a paused
// element keeps the web view rendering every display frame with nothing to show: an idle
// Record view spent twice what the library did, in the web process's rendering and its
// messages to the window. So frame watches and ticks stand down on pause and come back on play.

export type FrameMetadata = { mediaTime: number; expectedDisplayTime?: number };

export interface PlayingElement {
  readonly paused: boolean;
  requestVideoFrameCallback(callback: (now: number, frame: FrameMetadata) => void): number;
  cancelVideoFrameCallback(handle: number): void;
  addEventListener(type: "play" | "pause" | "ended", listener: () => void): void;
  removeEventListener(type: "play" | "pause" | "ended", listener: () => void): void;
}

// Runs `start` each time the element starts playing, and what it answers when the element
// pauses or ends; answers the end of it all.
export function whilePlaying(element: PlayingElement, start: () => () => void): () => void {
  let stop: (() => void) | null = null;
  const play = () => void (stop ??= start());
  const still = () => {
    stop?.();
    stop = null;
  };
  element.addEventListener("play", play);
  element.addEventListener("pause", still);
  element.addEventListener("ended", still);
  if (!element.paused) play();
  return () => {
    still();
    element.removeEventListener("play", play);
    element.removeEventListener("pause", still);
    element.removeEventListener("ended", still);
  };
}

// Calls `onFrame` for each frame presented while the element plays.
export function watchPlayingFrames(element: PlayingElement, onFrame: (now: number, frame: FrameMetadata) => void): () => void {
  return whilePlaying(element, () => {
    let live = true;
    const presented = (now: number, frame: FrameMetadata) => {
      onFrame(now, frame);
      // A pause inside `onFrame` ended this watch: nothing is asked of the paused picture.
      if (live) handle = element.requestVideoFrameCallback(presented);
    };
    let handle = element.requestVideoFrameCallback(presented);
    return () => {
      live = false;
      element.cancelVideoFrameCallback(handle);
    };
  });
}
