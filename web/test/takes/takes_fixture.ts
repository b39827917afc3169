// The take tools wired to the window's real stores, the playback test engine's decoded-audio
// table and a spectrogram that records its requests; take saving wired to its fakes.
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
