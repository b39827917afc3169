// Frame callbacks for as long as the picture plays. A frame callback left waiting on a
// paused element keeps the web view rendering every display frame with nothing to show:
// an idle Record view spent twice what the library did, in the web process's rendering and
// its messages to the window. So the watch stands down on pause and comes back on play.

export type FrameMetadata = { mediaTime: number; expectedDisplayTime?: number };

export interface PlayingElement {
  readonly paused: boolean;
  requestVideoFrameCallback(callback: (now: number, frame: FrameMetadata) => void): number;
  cancelVideoFrameCallback(handle: number): void;
  addEventListener(type: "play" | "pause" | "ended", listener: () => void): void;
  removeEventListener(type: "play" | "pause" | "ended", listener: () => void): void;
}

// Calls `onFrame` for each frame presented while the element plays; answers the end of it.
export function watchPlayingFrames(element: PlayingElement, onFrame: (now: number, frame: FrameMetadata) => void): () => void {
  let handle: number | null = null;
  const presented = (now: number, frame: FrameMetadata) => {
    handle = null;
    onFrame(now, frame);
    arm();
  };
  const arm = () => {
    if (handle === null && !element.paused) handle = element.requestVideoFrameCallback(presented);
  };
  const disarm = () => {
    if (handle !== null) element.cancelVideoFrameCallback(handle);
    handle = null;
  };
  element.addEventListener("play", arm);
  element.addEventListener("pause", disarm);
  element.addEventListener("ended", disarm);
  arm();
  return () => {
    disarm();
    element.removeEventListener("play", arm);
    element.removeEventListener("pause", disarm);
    element.removeEventListener("ended", disarm);
  };
}
