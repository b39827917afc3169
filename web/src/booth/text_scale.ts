// The booth's text scale: twelve steps, kept in web storage.
export const scaleSteps = [0.6, 0.7, 0.8, 0.9, 1, 1.15, 1.3, 1.5, 1.75, 2, 2.5, 3] as const;
export const scaleStorageKey = "dubdesk.booth.v1";

// The nearest step, the earlier one on a tie; a missing, unreadable or zero value counts as 1.
export function nearestStep(value: unknown): number {
  const wanted = typeof value === "number" && Number.isFinite(value) && value !== 0 ? value : 1;
  return scaleSteps.reduce((best, step) => (Math.abs(step - wanted) < Math.abs(best - wanted) - 1e-12 ? step : best), scaleSteps[0]);
}

export function readScale(): number {
  try {
    return nearestStep(JSON.parse(localStorage.getItem(scaleStorageKey) ?? "null")?.scale);
  } catch {
    return 1;
  }
}

// +1 and −1 move a step and stop at the ends; 0 goes back to 1.
export function stepScale(scale: number, step: -1 | 0 | 1): number {
  if (step === 0) return 1;
  const at = scaleSteps.indexOf(nearestStep(scale) as (typeof scaleSteps)[number]);
  return scaleSteps[Math.min(scaleSteps.length - 1, Math.max(0, at + step))];
}

export function storeScale(scale: number): void {
  try {
    localStorage.setItem(scaleStorageKey, JSON.stringify({ scale }));
  } catch {
    // the scale holds for this run
  }
}
