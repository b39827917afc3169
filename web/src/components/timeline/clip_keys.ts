// Moving the focus between clips from the keyboard, and nudging the focused clip by frames.
import type { LaneBox } from "./geometry";
import type { Clip } from "./types";

export interface Focus {
  lane: number;
  clip: number; // index in the lane's clips by start
}

export type Step = "prev" | "next" | "first" | "last" | "up" | "down";

// The clip that a step focuses, or the same focus when there is none.
export function stepFocus(boxes: readonly LaneBox[], focus: Focus, step: Step): Focus {
  const clips = boxes[focus.lane]?.clips ?? [];
  switch (step) {
    case "prev":
      return { ...focus, clip: Math.max(0, focus.clip - 1) };
    case "next":
      return { ...focus, clip: Math.min(clips.length - 1, focus.clip + 1) };
    case "first":
      return { ...focus, clip: 0 };
    case "last":
      return { ...focus, clip: clips.length - 1 };
    default: {
      const at = clips[focus.clip]?.at ?? 0;
      const direction = step === "up" ? -1 : 1;
      for (let lane = focus.lane + direction; lane >= 0 && lane < boxes.length; lane += direction) {
        const others = boxes[lane].clips;
        if (others.length === 0) continue;
        let best = 0;
        others.forEach((clip, i) => {
          if (Math.abs(clip.at - at) < Math.abs(others[best].at - at)) best = i;
        });
        return { lane, clip: best };
      }
      return focus;
    }
  }
}

// The first focus: the selected clip, else the first clip; null on an empty timeline.
export function firstFocus(boxes: readonly LaneBox[]): Focus | null {
  for (const [lane, box] of boxes.entries()) {
    const clip = box.clips.findIndex((c) => c.selected);
    if (clip >= 0) return { lane, clip };
  }
  const lane = boxes.findIndex((box) => box.clips.length > 0);
  return lane < 0 ? null : { lane, clip: 0 };
}

// A nudge by frames: a window stays within 0 … dur − its length; a fixed clip does not move.
export function nudgeStart(clip: Clip, frames: number, fps: number, dur: number): number | null {
  if (!clip.drag) return null;
  const at = clip.at + frames / fps;
  return clip.drag === "window" ? Math.min(Math.max(0, at), Math.max(0, dur - clip.dur)) : at;
}
