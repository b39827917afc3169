// Choosing, remembering and following the input device: the panel's state, the microphone
// indicator, the banners of a device that is missing, disconnected or back.
import { reactive } from "vue";
import type { CaptureEngine } from "../audio/capture_engine";
import type { InputDeviceEntry, InputInfo, InputProcessing } from "../audio/input_engine";
import { errorText } from "../bridge/errors";
import type { appState, clearBanner, setStatus, showBanner } from "../state/app_state";
import type { InputChoice, prefs, savePrefs } from "../state/prefs";
import { text } from "../texts/text";

export type Chip = "ok" | "warn" | "bad";

export interface ProcessingChip {
  name: string;
  state: string;
  chip: Chip;
}

export interface InputPanel {
  devices: InputDeviceEntry[];
  deviceId: string;
  name: string;
  channels: number;
  channel: number;
  rate: number;
  streamRate: number;
  backend: string;
  processing: ProcessingChip[];
  missing: string;
  noise: { verdict: string; chip: Chip; db: number } | null;
  roomTone: string;
}

// A trailing "(1a2b:3c4d)" device identifier.
const usbIdentifier = /\s*\([0-9a-f]{4}:[0-9a-f]{4}\)$/i;
export const cleanLabel = (label: string): string => label.replace(usbIdentifier, "");

export function deviceName(device: InputDeviceEntry): string {
  if (device.id === "default") {
    const dash = device.label.indexOf("-");
    const named = dash < 0 ? "" : cleanLabel(device.label.slice(dash + 1).trim());
    return named ? text("input.systemNamed", { device: named }) : text("input.system");
  }
  return device.label ? cleanLabel(device.label) : text("input.mic");
}

export function findRemembered(devices: readonly InputDeviceEntry[], choice: InputChoice): InputDeviceEntry | null {
  return devices.find((d) => d.id === choice.id) ?? devices.find((d) => d.id !== "default" && d.label === choice.label) ?? null;
}

const processingNames = ["echoCancellation", "noiseSuppression", "autoGainControl"] as const;

function processingChips(processing: InputProcessing): ProcessingChip[] {
  return processingNames.map((key) => {
    const setting = processing[key];
    const state = setting === undefined ? "unknown" : setting ? "on" : "off";
    const chip: Chip = setting === undefined ? "warn" : setting ? "bad" : "ok";
    return { name: text(`input.proc.${key}`), state: text(`input.procState.${state}`), chip };
  });
}

const shortName = 28;

// What the selection reads and sets outside the capture engine: the window's state (its
// microphone indicator), the remembered input in the settings, the status line and banners.
export interface InputHost {
  app: typeof appState;
  prefs: typeof prefs;
  savePrefs: typeof savePrefs;
  setStatus: typeof setStatus;
  showBanner: typeof showBanner;
  clearBanner: typeof clearBanner;
}

export class InputSelection {
  readonly panel: InputPanel = reactive({
    devices: [], deviceId: "", name: "", channels: 0, channel: 0, rate: 0, streamRate: 0, backend: "",
    processing: [], missing: "", noise: null, roomTone: "",
  });
  private opening: Promise<void> | null = null;

  constructor(
    private readonly capture: CaptureEngine,
    private readonly host: InputHost,
  ) {
    capture.onLost = () => this.lost();
    capture.onChannels = (count) => {
      this.panel.channels = count;
      if (count <= this.capture.channel) this.selectChannel(0);
    };
  }

  async refresh(): Promise<InputDeviceEntry[]> {
    const devices = await this.capture.inputDevices();
    this.panel.devices = devices;
    return devices;
  }

  // Opens the given device, else the remembered one, else the system default; a second
  // call while one runs joins it.
  openRemembered(id?: string): Promise<void> {
    this.opening ??= this.openNow(id).finally(() => (this.opening = null));
    return this.opening;
  }

  private async openNow(id?: string): Promise<void> {
    if (this.host.app.mode === "rec" || this.host.app.mode === "check") {
      this.host.setStatus("err", () => text("input.busy"));
      return;
    }
    try {
      const devices = await this.refresh();
      const remembered = this.host.prefs.input;
      let target = id ?? "default";
      if (!id && remembered) {
        const found = findRemembered(devices, remembered);
        if (!found) {
          this.markMissing(remembered.label);
          this.host.showBanner(() => text("input.remembered", { mic: cleanLabel(remembered.label) }));
          return;
        }
        target = found.id;
      }
      this.capture.dropCapture();
      const switching = remembered === null || findRemembered(devices, remembered)?.id !== target;
      this.capture.setMeterChannel(switching ? 0 : remembered.channel);
      const info = await this.capture.openInput(target === "default" ? null : target);
      this.fill(info, await this.refresh());
      const device = devices.find((d) => d.id === target);
      this.host.prefs.input = {
        id: target,
        label: device?.label ?? info.label,
        channel: this.capture.channel,
        manual: switching ? false : remembered.manual,
      };
      this.host.savePrefs();
      this.host.clearBanner();
    } catch (failure) {
      this.host.app.mic = { kind: "bad", label: text("input.unavailable") };
      this.host.showBanner(() => text("input.unavailableWhy", { reason: errorText(failure) }));
    }
  }

  private fill(info: InputInfo, devices: readonly InputDeviceEntry[]): void {
    const own = devices.filter((d) => d.id !== "default");
    const match =
      own.find((d) => d.id === info.deviceId) ??
      own.find((d) => d.label === info.label) ??
      own.find((d) => d.label !== "" && info.label.endsWith(` ${d.label}`));
    const name = match ? deviceName(match) : cleanLabel(info.label);
    const chips = processingChips(info.processing);
    Object.assign(this.panel, {
      deviceId: info.deviceId, name, channels: info.channels, channel: this.capture.channel, rate: info.rate,
      streamRate: info.streamRate, backend: info.backend, processing: chips, missing: "",
    });
    const processed = processingNames.some((key) => info.processing[key] === true);
    this.host.app.mic = { kind: processed ? "warn" : "ok", label: name.slice(0, shortName) };
  }

  selectChannel(n: number, manual?: boolean): void {
    if (this.host.app.mode === "rec" || this.host.app.mode === "arming") return;
    this.capture.setMeterChannel(n);
    this.panel.channel = n;
    const { prefs } = this.host;
    if (prefs.input) {
      prefs.input = { ...prefs.input, channel: n, manual: manual ?? prefs.input.manual };
      this.host.savePrefs();
    }
  }

  private markMissing(label: string): void {
    this.panel.missing = label;
    this.panel.deviceId = "";
    this.host.app.mic = { kind: "bad", label: text("input.notConnected") };
  }

  private lost(): void {
    const label = this.host.prefs.input?.label ?? this.capture.info?.label ?? "";
    this.capture.info = null;
    this.markMissing(label);
    this.host.showBanner(() => text("input.gone", { mic: cleanLabel(label) }));
  }

  // The device list changed (or may have): a missing remembered device that is present
  // again is reopened while nothing else is open and nothing records.
  async devicesChanged(): Promise<void> {
    const devices = await this.refresh().catch(() => null);
    const remembered = this.host.prefs.input;
    if (!devices || !this.panel.missing || !remembered || this.capture.info || this.host.app.mode !== "idle") return;
    if (!findRemembered(devices, remembered)) return;
    await this.openRemembered();
    if (this.capture.info) this.host.showBanner(() => text("input.back", { mic: cleanLabel(remembered.label) }), true);
  }

  // Turns the microphone off until the panel or a pass opens it again; refused while a
  // capture runs. An open under way finishes first, so that it cannot turn it on again.
  async turnOff(): Promise<void> {
    await this.opening;
    if (this.capture.capturing()) {
      this.host.setStatus("err", () => text("input.busy"));
      return;
    }
    this.capture.closeInput();
    Object.assign(this.panel, { deviceId: "", name: "", channels: 0, rate: 0, streamRate: 0, backend: "", processing: [], missing: "" });
    this.host.app.mic = { kind: "cta", label: "" };
  }

  async chooseInput(device: InputDeviceEntry): Promise<void> {
    this.capture.dropCapture();
    this.capture.closeInput();
    this.host.prefs.input = { id: device.id, label: device.label, channel: 0, manual: false };
    this.host.savePrefs();
    this.panel.deviceId = "";
    await this.openRemembered(device.id);
  }
}
