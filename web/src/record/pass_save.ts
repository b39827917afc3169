// Saving a stopped pass: one take, a run split into its lines' takes, or a punched-in comp.
import type { CaptureResult } from "../audio/capture_engine";
import type { MeasuredPass } from "../saving/take_record";
import type { Pass } from "./pass_model";
import type { RolledPart } from "./pass_punch";
import type { PassServices } from "./pass_services";

export function measuredPass(pass: Pass): MeasuredPass {
  const { s, line, capture, ws, we, beat, pre, useBeeps, usePic, leader, native, stalled, variant, said, free, guide, covers } = pass;
  return { s, line, capture, ws, we, beat, pre, useBeeps, usePic, leader, native, stalled, variant, said, free, guide, covers };
}

// Answers whether the take (or the run's takes) was saved. A free take saved with
// "Save anyway" (`again`) makes its line anew, since the cancel dropped it.
export async function saveCapturedPass(
  services: PassServices,
  pass: Pass,
  result: CaptureResult,
  filmStart: number | null,
  coarse: boolean,
  again: boolean,
): Promise<boolean> {
  const { saving, lines } = services;
  if (pass.free && again) {
    const line = lines.addFreeLine(Math.round(pass.ws * (services.store.project?.fps ?? 24)));
    if (!line) return false;
    pass = { ...pass, line: line.id };
  }
  if (pass.covers.length > 1 || pass.rolling) {
    const takes = await saving.splitRun(measuredPass(pass), result, filmStart, coarse);
    return saving.saveRun(pass.s, result.journaled, takes);
  }
  const take = await saving.measureTake(measuredPass(pass), result, filmStart, coarse);
  if (pass.free) refitFreeLine(services, pass.line, take.meta.voice as [number, number] | null | undefined, filmStart ?? pass.ws, take.secs);
  await result.journaled;
  return saving.saveTake(take);
}

export function saveCompOf(services: PassServices, pass: Pass, parts: RolledPart[]): Promise<boolean> {
  type Comp = Parameters<PassServices["saving"]["saveComp"]>[0];
  const comp: Comp = { project: pass.s, line: pass.line, usePic: pass.usePic, parts: parts as unknown as Comp["parts"] };
  return services.saving.saveComp(comp);
}

// The free line moves onto the voice heard in the take (the whole take without one).
function refitFreeLine(services: PassServices, id: string, voice: [number, number] | null | undefined, filmStart: number, secs: number): void {
  const fps = services.store.project?.fps ?? 24;
  const [a, b] = voice ?? [0, secs];
  const start = Math.floor((filmStart + a) * fps);
  const end = Math.max(start + 1, Math.ceil((filmStart + b) * fps));
  services.lines.refitLine(id, start, end);
}
