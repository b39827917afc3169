// The user's experience, which orders the tips: a first "new" also switches the first-steps
// checklist on and shows it.
import { prefs, savePrefs } from "./prefs";

export function chooseLevel(level: "new" | "pro"): void {
  if (prefs.level === "" && level === "new") prefs.steps = { ...prefs.steps, on: true, hidden: false };
  prefs.level = level;
  savePrefs();
}
