// Whether the card offers "Ready, record the line", and whether it warns that nothing is
// heard live.
import type { VerdictKind } from "./verdict";

export interface ReadinessInput {
  lineCurrent: boolean;
  recordView: boolean;
  inputOpen: boolean;
  outputLost: boolean;
  verdict: VerdictKind | null;
  checked: string;
  key: string;
}

export function ready(input: ReadinessInput): boolean {
  if (!input.lineCurrent || !input.recordView || !input.inputOpen || input.outputLost) return false;
  return input.verdict !== null ? input.verdict !== "bad" : input.checked !== "" && input.checked === input.key;
}

// Without a test passed ever, the card tells that the voice is not heard live.
export const noLiveHint = (checked: string): boolean => checked === "";
