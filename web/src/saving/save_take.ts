// Uploading takes to their project: one take, the takes cut from a run, and (in
// save_comp.ts) the passes of a punch-in. A refused take goes to the spool.
import { errorText } from "../bridge/errors";
import { keyOfCommand } from "../keys/bindings";
import { formatNumber, keyPart, richText, text } from "../texts/text";
import { addSavedTake, type SavedTake } from "./add_saved_take";
import { closeJournal } from "./journal";
import { savingServices } from "./services";
import type { TakeRecord } from "./take_record";
import { isOpen, lineIsCurrent, takeOfFile, uploadTake } from "./upload";

export { addSavedTake } from "./add_saved_take";
export { saveComp, type CompPart } from "./save_comp";

// A peak above this counts as overloaded even without clipped samples.
const overloadDb = -0.5;

function savedStatus(take: TakeRecord, saved: SavedTake): void {
  const { setStatus } = savingServices();
  const number = takeOfFile(saved.file);
  const secs = formatNumber(take.secs, 1);
  if ((take.clipped ?? 0) > 0 || take.meta.peak > overloadDb) {
    setStatus("err", () => text("record.clipped", { take: number, peak: formatNumber(take.meta.peak, 1) }));
  } else if (take.meta.guideLeak !== undefined) {
    const leak = take.meta.guideLeak;
    setStatus("err", () => text("record.leak", { take: number, leak: formatNumber(leak, 1) }));
  } else if (take.free) {
    setStatus("ok", () => richText("record.freeSaved", { take: number, secs, line: take.line, p: keyPart(keyOfCommand("rec.play")) }));
  } else {
    setStatus("ok", () =>
      richText("record.saved", {
        take: number,
        secs,
        p: keyPart(keyOfCommand("rec.play")),
        enter: keyPart(keyOfCommand("rec.choose")),
        k1: keyPart(keyOfCommand("rec.rate.1")),
        k5: keyPart(keyOfCommand("rec.rate.5")),
      }),
    );
  }
}

export async function saveTake(take: TakeRecord): Promise<boolean> {
  const services = savingServices();
  const { app, prefs, store, setStatus } = services;
  app.mode = "saving";
  setStatus("busy", () => text("record.saving"));
  const upload = await uploadTake(take);
  app.mode = "idle";
  if ("failure" in upload) {
    const reason = errorText(upload.failure);
    if (isOpen(take.s)) setStatus("err", () => richText("record.notSaved", { reason }));
    return false;
  }
  closeJournal(take.capture);
  if (!isOpen(take.s)) return true;
  await addSavedTake(take.s, upload.saved);
  if (!isOpen(take.s)) return true;
  const current = lineIsCurrent(take.line);
  if (current) app.selTake = upload.saved.file;
  savedStatus(take, upload.saved);
  if (prefs.autoPlay && current && !app.cycle) {
    const withPicture = take.meta.filmStart !== null && store.project?.picture === true;
    services.playTake(upload.saved.file, withPicture).catch(() => {});
  }
  if (take.free) services.queueFill(upload.saved.file);
  return true;
}

// The takes cut from one pass, uploaded one after another; the pass's journal is closed
// once every take is stored or spooled.
export async function saveRun(project: string, passJournal: Promise<unknown>, takes: TakeRecord[]): Promise<boolean> {
  if (takes.length === 1) {
    const { pass, ...meta } = takes[0].meta;
    return saveTake({ ...takes[0], capture: pass ?? takes[0].capture, meta });
  }
  const { app, setStatus } = savingServices();
  app.mode = "saving";
  setStatus("busy", () => text("record.saving"));
  const saved: SavedTake[] = [];
  let failure: unknown = null;
  let everySpooled = true;
  for (const take of takes) {
    const upload = await uploadTake(take);
    if ("saved" in upload) {
      saved.push(upload.saved);
      await addSavedTake(project, upload.saved);
    } else {
      failure ??= upload.failure;
      everySpooled &&= upload.spooled;
    }
  }
  const passCapture = takes[0]?.meta.pass;
  if (everySpooled && passCapture) closeJournal(passCapture, passJournal);
  app.mode = "idle";
  if (!isOpen(project)) return failure === null;
  if (failure !== null) {
    const reason = errorText(failure);
    setStatus("err", () => richText("record.runPartFailed", { reason }));
    return false;
  }
  if (saved[0] && lineIsCurrent(takes[0].line)) app.selTake = saved[0].file;
  setStatus("ok", () => richText("record.runSaved", { n: saved.length, p: keyPart(keyOfCommand("rec.play")) }));
  return true;
}
