// The memory that takes kept only in this window may fill before new passes are refused.
import { recovery } from "./recovery";

export const memoryLimitBytes = 402653184;

// The rounded megabytes of the in-memory takes once they reached the limit, else null.
export function memoryFullMb(): number | null {
  const bytes = recovery.takes.reduce((sum, take) => sum + (take.wav?.byteLength ?? 0), 0);
  return bytes >= memoryLimitBytes ? Math.round(bytes / 1048576) : null;
}
