// What playback needs of the recording state machine: the idle status line and the pre-roll
// of a scene. The window's composition root wires the machine's; tests wire their own.
export interface PlaybackHost {
  idleStatus(): void;
  prerollSeconds(): number;
}

let wired: PlaybackHost | null = null;

// Null takes the host away again.
export function wirePlayback(host: PlaybackHost | null): void {
  wired = host;
}

export function playbackHost(): PlaybackHost {
  if (!wired) throw new Error("playback has no host wired");
  return wired;
}
