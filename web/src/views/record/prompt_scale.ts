// The monitor's prompter text size: eight steps kept in the preference `prompt`.
export const promptSteps = [0.8, 0.9, 1, 1.15, 1.3, 1.5, 1.75, 2] as const;

// An unknown value counts as 1.
export const promptScale = (stored: unknown): number => (promptSteps.includes(stored as (typeof promptSteps)[number]) ? (stored as number) : 1);

// +1 and −1 move a step and stop at the ends; 0 goes back to 1.
export function stepPrompt(stored: unknown, step: -1 | 0 | 1): number {
  if (step === 0) return 1;
  const at = promptSteps.indexOf(promptScale(stored) as (typeof promptSteps)[number]);
  return promptSteps[Math.min(promptSteps.length - 1, Math.max(0, at + step))];
}
