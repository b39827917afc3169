// The small level bar of one input channel: its fill and colour from the level in dB, and
// its accessible value, updated at most every 500 ms.

export const levelFill = (db: number): number => Math.min(1, Math.max(0, (db + 60) / 60));

export const levelColour = (db: number): "red" | "yellow" | "green" => (db > -6 ? "red" : db > -18 ? "yellow" : "green");

export const dbOfPeak = (peak: number): number => (peak > 0 ? 20 * Math.log10(peak) : -Infinity);

const announceEveryMs = 500;

export class LevelAnnouncer {
  value = -60;
  private at = -Infinity;

  // The value to announce at `now` (ms): the level clamped to −60 … 0, held for 500 ms.
  update(db: number, now: number): number {
    if (now - this.at >= announceEveryMs) {
      this.value = Math.round(Math.min(0, Math.max(-60, db)));
      this.at = now;
    }
    return this.value;
  }
}
