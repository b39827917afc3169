// The mix faders' arithmetic: −30 to +12 dB in steps of 0.5, the scale marks, the cap's
// place on the track, dragging, keys, and the meter's bar and hold mark.
export const faderRange = { min: -30, max: 12, step: 0.5 };
export const capPx = 12;

export const snapDb = (db: number): number => {
  const { min, max, step } = faderRange;
  const stepped = min + Math.round((db - min) / step) * step;
  return Math.round(Math.min(max, Math.max(min, stepped)) * 1e4) / 1e4;
};

// The maximum, +6, 0 (unity), −6, −12 and the minimum, each once.
export function faderMarks(): { db: number; unity: boolean }[] {
  const { min, max } = faderRange;
  const marks = [max, 6, 0, -6, -12, min].filter((db) => db >= min && db <= max);
  return [...new Set(marks)].map((db) => ({ db, unity: db === 0 }));
}

export const markText = (db: number, minus = "−"): string => (db > 0 ? `+${db}` : db < 0 ? `${minus}${-db}` : "0");

// The cap's top in pixels from the track's top (the maximum at 0), linear in dB.
export function capTop(db: number, trackPx: number): number {
  const { min, max } = faderRange;
  const travel = Math.max(0, trackPx - capPx);
  return ((max - Math.min(max, Math.max(min, db))) / (max - min)) * travel;
}

// The value under a pointer `y` pixels below the track's top.
export function dbAtY(y: number, trackPx: number): number {
  const { min, max } = faderRange;
  const travel = Math.max(1, trackPx - capPx);
  return snapDb(max - ((y - capPx / 2) / travel) * (max - min));
}

// Dragging by `dy` pixels down from where it was grabbed at `start`; a tenth with Shift.
export function draggedDb(start: number, dy: number, trackPx: number, fine: boolean): number {
  const { min, max } = faderRange;
  const travel = Math.max(1, trackPx - capPx);
  return snapDb(start - (dy / travel) * (max - min) * (fine ? 0.1 : 1));
}

export function keyedDb(db: number, key: string, shift: boolean): number | null {
  if (key === "Home") return 0;
  const sign = key === "ArrowUp" || key === "ArrowRight" ? 1 : key === "ArrowDown" || key === "ArrowLeft" ? -1 : 0;
  return sign === 0 ? null : snapDb(db + sign * faderRange.step * (shift ? 10 : 1));
}

export const wheelDb = (db: number, deltaY: number): number | null => (deltaY === 0 ? null : snapDb(db + (deltaY < 0 ? 1 : -1) * faderRange.step));

// The meter's filled share of its height.
export const meterFill = (db: number): number => Math.min(1, Math.max(0, (db + 60) / 60));

export const holdMs = 1000;
export const fallDbPerSecond = 20;

// The hold mark: it rises at once, stays a second, then falls 20 dB per second.
export class HoldMark {
  private db = -Infinity;
  private at = 0;

  feed(db: number, now: number): void {
    if (db >= this.value(now)) {
      this.db = db;
      this.at = now;
    }
  }

  value(now: number): number {
    const held = now - this.at;
    return held <= holdMs ? this.db : this.db - ((held - holdMs) / 1000) * fallDbPerSecond;
  }

  // Hidden at or below −60 dB; "over" above −1 dB.
  shown(now: number): { db: number; over: boolean } | null {
    const db = this.value(now);
    return db > -60 ? { db, over: db > -1 } : null;
  }

  clear(): void {
    this.db = -Infinity;
  }
}
