// The texts the timeline shows and announces: the drag's readout and the focused clip.
import { formatNumber, text } from "../../texts/text";
import type { DragShow } from "./drag_session";
import type { ClipPart } from "./hit_test";
import type { Clip } from "./types";

const minus = "\u2212";

// "{sign}{fr} fr · {ms} ms" for a moved clip, "{a} – {b} · {fr} fr" for a window, the value of
// a shape ("{v} dB" or "{v} s").
export function dragReadout(show: DragShow, clip: Clip | null, part: ClipPart | "range" | "point" | "line", fps: number, label: (t: number) => string): string {
  if (!clip) return "";
  if (show.shape) {
    if (part === "gain") return text("timeline.envValue", { v: formatNumber(show.shape.db, 1) });
    const seconds = part === "fadeIn" ? show.shape.fadeIn : show.shape.fadeOut;
    return text("common.seconds", { s: formatNumber(seconds, 2) });
  }
  if (show.at === undefined || show.dur === undefined) return "";
  if (part === "move") {
    const moved = show.at - clip.at;
    const sign = moved < 0 ? minus : "+";
    return text("timeline.moved", { sign, fr: formatNumber(Math.round(Math.abs(moved) * fps)), ms: formatNumber(Math.round(Math.abs(moved) * 1000)) });
  }
  return text("timeline.span", { a: label(show.at), b: label(show.at + show.dur), fr: formatNumber(Math.round(show.dur * fps)) });
}

export function focusAnnouncement(lane: string, clip: Clip, fps: number, label: (t: number) => string): string {
  return text("timeline.readout", { lane, clip: clip.label, at: label(clip.at), dur: formatNumber(clip.dur, 2), fr: formatNumber(Math.round(clip.dur * fps)) });
}
