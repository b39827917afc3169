// The transport's second clock: the time from the start of the line's window, signed with
// two decimals, and whether it is before, inside or after the window.
import { formatNumber } from "../../texts/text";

export type ClockZone = "pre" | "in" | "over";

export function lineClock(t: number, window: readonly [number, number]): { text: string; zone: ClockZone } {
  const r = t - window[0];
  const zone: ClockZone = r < 0 ? "pre" : t <= window[1] ? "in" : "over";
  const magnitude = formatNumber(Math.abs(r), 2);
  return { text: (r < 0 ? "−" : "+") + magnitude, zone };
}
