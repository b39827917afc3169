// The take tools wired to the window's real stores, the playback test engine's decoded-audio
// table and a spectrogram that records its requests; take saving wired to its fakes.
import { vi } from "vitest";
import { wireTakes } from "../../src/takes/services";
import { qcLimits } from "../../src/state/qc_limits";
import { windowState } from "../support/window_state";
import { decodedAudio } from "../playback/fake_engine";
import { fakeServices } from "../saving/fakes";
import "../playback/project_fixture";

export const spectra: number[] = [];
fakeServices();
wireTakes({
  ...windowState,
  qcLimits,
  decoded: decodedAudio,
  spectrogram: async (samples, rate) => {
    spectra.push(samples.length);
    return { cols: 1, rows: 1, hop: 256 / rate, lo: 40, hi: rate / 2, data: new Uint8Array(1) };
  },
});

// A fetch whose answers the test gives, call by call.
export function heldIpc() {
  const held: { name: string; args: Record<string, unknown>; answer: (status: number, body: unknown) => void }[] = [];
  vi.stubGlobal("fetch", (url: string, init: RequestInit) =>
    new Promise<Response>((resolve) => {
      held.push({
        name: url.replace("ipc://localhost/", ""),
        args: JSON.parse(init.body as string),
        answer: (status, body) => resolve(new Response(JSON.stringify(body), { status, headers: { "content-type": "application/json" } })),
      });
    }),
  );
  return held;
}

