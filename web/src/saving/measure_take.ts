// placeholder: replaced by the implementing branch
import type { CaptureResult } from "../audio/capture_engine";
import type { MeasuredPass, TakeRecord } from "./take_record";
export function measureTake(_pass: MeasuredPass, _capture: CaptureResult, _filmStart: number | null, _coarse: boolean): Promise<TakeRecord> {
  throw new Error("not built");
}
