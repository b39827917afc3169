// The main window's one capture engine: the native input engine inside the desktop shell,
// the web input engine in a plain browser; and the following of the input devices.
import { watch } from "vue";
import { CaptureEngine } from "../audio/capture_engine";
import { pageClock } from "../audio/clock";
import { audio, audioClockMap } from "../audio/engine";
import { inputMeterShown } from "../audio/input_metering";
import type { InputEngine } from "../audio/input_engine";
import { NativeInputEngine } from "../audio/native_input";
import { WebInputEngine } from "../audio/web_input";
import { api } from "../bridge/api";
import { Channel } from "../bridge/ipc.js";
import { appState } from "../state/app_state";
import type { InputSelection } from "../record/input_selection";

const webkit = /AppleWebKit/.test(navigator.userAgent) && !/Chrome|Chromium/.test(navigator.userAgent);

// The web view's microphone permission: asked once, its stream stopped at once.
async function askMicrophone(): Promise<void> {
  const stream = await navigator.mediaDevices?.getUserMedia({ audio: true });
  for (const track of stream?.getTracks() ?? []) track.stop();
}

function nativeEngine(): InputEngine {
  return new NativeInputEngine(
    {
      clock: pageClock,
      audioClock: () => api.audioClock(),
      audioOpen: (device, onMessage) => api.audioOpen(device, new Channel(onMessage)),
      audioClose: (epoch) => api.audioClose(epoch),
      audioSamples: (epoch, seq, on) => api.audioSamples(epoch, seq, on),
      audioInputs: () => api.audioInputs(),
      askMicrophone,
      feedMeter: (figures, rate) => audio.feedInputMeter(figures, rate),
      meterShown: inputMeterShown,
      reportError: (error) => console.error(error),
    },
    audioClockMap,
  );
}

function webEngine(): InputEngine {
  return new WebInputEngine({
    ensureContext: () => audio.ensureContext(),
    perfOfContext: (t) => audio.perfOfContext(t),
    outputLatency: () => audio.outputLatency(),
    inputMeter: () => audio.inputMeter(),
    createWorklet: (context, name, options) => new AudioWorkletNode(context, name, options),
    getUserMedia: (constraints) => navigator.mediaDevices.getUserMedia(constraints),
    enumerateDevices: () => navigator.mediaDevices.enumerateDevices(),
    webkit,
  });
}

export const capture = new CaptureEngine("__dubdesk" in window ? nativeEngine() : webEngine(), {
  now: () => pageClock.now(),
  hasContext: () => audio.ctx !== null,
  userLatencyMs: () => audio.userLatencyMs,
  nextFrame: () => new Promise((resolve) => requestAnimationFrame(() => resolve())),
});

// The web view may not tell of devices that come and go, so while the input panel or the
// Record view is shown the list is also asked for every 2 s. Its device-change event is
// listened to only then too: with a listener from the start, a second start of the studio
// could no longer hand over to the running copy (its pipe broke).
// Showing the input panel opens the input.
const pollMs = 2000;

// `outputs` follows the output devices alike.
export function followInputs(input: InputSelection, outputs: () => void = () => {}): void {
  const changed = () => {
    void input.devicesChanged();
    outputs();
  };
  let timer: number | null = null;
  const shown = () => appState.panel === "input" || (appState.screen === "studio" && appState.view === "rec");
  watch(shown, (on) => {
    if (on && timer === null) {
      timer = pageClock.setInterval(changed, pollMs);
      navigator.mediaDevices?.addEventListener?.("devicechange", changed);
    }
    if (!on && timer !== null) {
      pageClock.clearInterval(timer);
      timer = null;
      navigator.mediaDevices?.removeEventListener?.("devicechange", changed);
    }
  }, { immediate: true });
  watch(() => appState.panel === "input", (open) => {
    if (open && !capture.info && !input.panel.missing) void input.openRemembered();
  });
}
