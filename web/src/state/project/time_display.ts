// Film times as the project shows them (timecode from the clock's origin, or seconds from the
// film's start) and times typed by the user.
import { labelFrame, frameLabel, type TimecodeClock } from "./timecode";

export interface TimeContext {
  clock: TimecodeClock;
  fps: number;
  frames: number;
  display: "tc" | "seconds";
}

export const timeContextOf = (project: { clock: TimecodeClock; fps: number; frames: number; film: { timeDisplay?: string } | null }): TimeContext => ({
  clock: project.clock,
  fps: project.fps,
  frames: project.frames,
  display: project.film?.timeDisplay === "seconds" ? "seconds" : "tc",
});

const minus = "\u2212";
const two = (n: number) => String(n).padStart(2, "0");

// Labels in a day of the clock.
function dayFrames(clock: TimecodeClock): number {
  const perDay = clock.nominal * 86400;
  return clock.drop ? perDay - ((2 * clock.nominal) / 30) * (1440 - 144) : perDay;
}

// Whether the film reaches an hour, so that times need their hours field.
export function reachesHour(context: TimeContext): boolean {
  if (context.display === "seconds") return context.frames / context.fps >= 3600;
  return context.clock.origin + context.frames >= context.clock.nominal * 3600;
}

export interface TimeFormat {
  short?: boolean; // without the hours when the film does not reach an hour
  fractions?: boolean; // frames or milliseconds (default shown)
}

export function formatFilmTime(seconds: number, context: TimeContext, format: TimeFormat = {}): string {
  const dropHours = format.short === true && !reachesHour(context);
  const fractions = format.fractions !== false;
  let sign = "";
  let label: string;
  if (context.display === "seconds") {
    if (seconds < 0) sign = minus;
    const ms = Math.round(Math.abs(seconds) * 1000);
    const s = Math.floor(ms / 1000);
    label = `${two(Math.floor(s / 3600))}:${two(Math.floor(s / 60) % 60)}:${two(s % 60)}` + (fractions ? `.${String(ms % 1000).padStart(3, "0")}` : "");
  } else {
    const frame = Math.floor(seconds * context.fps + 0.000001);
    const { clock } = context;
    if (frame < 0 && clock.origin === 0) {
      sign = minus;
      label = frameLabel(-frame, clock);
    } else {
      label = frameLabel(frame + clock.origin < 0 ? frame + dayFrames(clock) : frame, clock);
    }
    if (!fractions) label = label.slice(0, -3);
  }
  return sign + (dropHours ? label.slice(3) : label);
}

const clockFields = /^(\d{1,2})[:;.](\d{1,2})[:;.](\d{1,2})(?:[:;.](\d{1,3}))?$/;
const secondsForm = /^(?:(\d+):)?(\d{1,2}):(\d{1,2})(?:[.,](\d{1,3}))?$/;

function typedTimecode(text: string, context: TimeContext): number | null {
  const match = clockFields.exec(text);
  if (!match) return null;
  const fields = match.slice(1).filter((f) => f !== undefined).map(Number);
  const [h, m, s, f] = fields.length === 4 ? fields : [0, ...fields];
  const { clock } = context;
  if (f >= clock.nominal) return null;
  const label = labelFrame(h, m, s, f, clock.nominal, clock.drop);
  if (label === null) return null;
  const day = dayFrames(clock);
  let frame = label - clock.origin;
  if (frame > day / 2) frame -= day;
  if (frame < -day / 2) frame += day;
  return frame / context.fps;
}

function typedSeconds(text: string): number | null {
  const match = secondsForm.exec(text);
  if (!match) return null;
  const [h, m, s] = [Number(match[1] ?? 0), Number(match[2]), Number(match[3])];
  if (m > 59 || s > 59) return null;
  const fraction = match[4] ? Number(`0.${match[4]}`) : 0;
  return h * 3600 + m * 60 + s + fraction;
}

// A typed film time in seconds, or null when it cannot be read: "+n" or "−n" frames from
// the current value, a plain number of seconds, a timecode (in timecode display) or
// [H:]M:S[.mmm].
export function parseTypedTime(input: string, current: number, context: TimeContext): number | null {
  const text = input.trim().replace(/[\u2212\u2013]/g, "-");
  if (/^[+-]\d+$/.test(text)) return current + Number(text) / context.fps;
  if (/^\d+([.,]\d+)?$/.test(text)) return Number(text.replace(",", "."));
  if (context.display === "tc") {
    const timecode = typedTimecode(text, context);
    if (timecode !== null) return timecode;
  }
  return typedSeconds(text);
}
