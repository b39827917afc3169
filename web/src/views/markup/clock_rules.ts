// The film clock's settings: the first frame's timecode as typed, drop frame at 29.97 and
// 59.94, and how the rate reads.
import { labelFrame } from "../../state/project/timecode";
import { formatNumber } from "../../texts/text";

export const isDropRate = (fps: number) => Math.abs(fps - 30000 / 1001) < 1e-3 || Math.abs(fps - 60000 / 1001) < 1e-3;

const label = /^(\d{1,2}):(\d{2}):(\d{2})([:;])(\d{2,3})$/;

// The last separator before the frames set by the drop mode.
export const withDropSeparator = (text: string, drop: boolean) => text.trim().replace(/[:;.,](\d+)$/, `${drop ? ";" : ":"}$1`);

// Whether a label is a first-frame timecode at the rate: hours up to 23, minutes and seconds
// up to 59, frames below the nominal rate, ";" only at a drop-frame rate and never on a
// label that drop-frame counting skips.
export function originFits(text: string, fps: number): boolean {
  const match = label.exec(text);
  if (!match) return false;
  const [h, m, s, f] = [match[1], match[2], match[3], match[5]].map(Number);
  const nominal = Math.round(fps);
  if (h > 23 || m > 59 || s > 59 || f >= nominal) return false;
  const drop = match[4] === ";";
  if (drop && !isDropRate(fps)) return false;
  return labelFrame(h, m, s, f, nominal, drop) !== null;
}

// The label with drop frame turned on or off; a label that drop frame skips moves to the
// minute's first existing frame.
export function toggledDrop(text: string, fps: number, drop: boolean): string {
  const turned = withDropSeparator(text, drop);
  if (!drop || originFits(turned, fps)) return turned;
  const first = String((2 * Math.round(fps)) / 30).padStart(2, "0");
  return turned.replace(/;\d+$/, `;${first}`);
}

// The rate as text: whole numbers as they are, else up to three decimals without trailing
// zeros, with the interface language's decimal mark.
export function rateText(fps: number): string {
  return formatNumber(Math.abs(fps - Math.round(fps)) < 1e-9 ? Math.round(fps) : Number(fps.toFixed(3)));
}
