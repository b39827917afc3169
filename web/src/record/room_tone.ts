// Recording the project's room tone: 10 s of the open input's silence, saved as a 24-bit
// WAV through `save_room_tone`, and a verdict on its noise.
import type { CaptureEngine } from "../audio/capture_engine";
import { buildWav } from "../audio/wav_builder";
import { errorText } from "../bridge/errors";
import type { appState } from "../state/app_state";
import { text } from "../texts/text";
import type { Chip, InputSelection } from "./input_selection";

export interface RoomToneHost {
  app: typeof appState;
  capture: CaptureEngine;
  selection: InputSelection;
  ensureContext(): Promise<unknown>;
  stopPlayback(): void;
  save(project: string, wav: Uint8Array): Promise<unknown>;
  saved(project: string, roomTone: unknown): void;
}

const roomToneSeconds = 10;

// The noise verdict from the capture's RMS in dB.
export function noiseVerdict(rmsDb: number): { verdict: string; chip: Chip } {
  const [name, chip]: [string, Chip] =
    rmsDb <= -65 ? ["excellent", "ok"] : rmsDb <= -55 ? ["good", "ok"] : rmsDb <= -48 ? ["fair", "warn"] : ["noisy", "bad"];
  return { verdict: text(`input.noise.${name}` as "input.noise.good"), chip };
}

export async function recordRoomTone(host: RoomToneHost, project: string): Promise<void> {
  const { app, capture, selection } = host;
  const panel = selection.panel;
  if (app.mode !== "idle") return;
  host.stopPlayback();
  try {
    await host.ensureContext();
    if (!capture.info) await selection.openRemembered();
    if (!capture.info || app.mode !== "idle") return;
    const token = {};
    app.mode = "check";
    panel.roomTone = text("input.roomTone.recording");
    let result;
    try {
      capture.startCapture(token, null, false);
      result = await capture.captureFor(token, roomToneSeconds);
    } finally {
      app.mode = "idle";
    }
    if (!result || result.pcm.length === 0) {
      panel.roomTone = text("input.roomTone.silent");
      return;
    }
    const roomTone = await host.save(project, buildWav(result.pcm, result.sr));
    host.saved(project, roomTone);
    const db = 20 * Math.log10(result.rms);
    panel.noise = { ...noiseVerdict(db), db };
    panel.roomTone = "";
  } catch (failure) {
    panel.roomTone = text("input.roomTone.failed", { reason: errorText(failure) });
  }
}
