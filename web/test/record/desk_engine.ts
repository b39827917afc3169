// An input engine over a settable list of devices that records what it was asked.
import type { BlockRecord, InputDeviceEntry, InputEngine, InputInfo } from "../../src/audio/input_engine";

export class DeskEngine implements InputEngine {
  onBlock: ((block: BlockRecord) => void) | null = null;
  onPeaks: ((peaks: number[], seconds: number) => void) | null = null;
  onLost: (() => void) | null = null;
  present: InputDeviceEntry[] = [
    { id: "default", label: "Default - Desk (0d8c:0014)" },
    { id: "pulse:desk", label: "Desk (0d8c:0014)" },
    { id: "pulse:usb", label: "USB Microphone" },
  ];
  opened: (string | null)[] = [];
  metered: number[] = [];
  refuse: Error | null = null;
  epoch = 0;
  async open(device: string | null): Promise<InputInfo> {
    this.opened.push(device);
    if (this.refuse) throw this.refuse;
    const id = device ?? "pulse:desk";
    const label = this.present.find((d) => d.id === id)?.label ?? "";
    return { epoch: ++this.epoch, deviceId: id, label, channels: 2, rate: 48000, streamRate: 48000, backend: "PulseAudio, shared mode (Dubdesk)", engine: "PulseAudio", processing: {} };
  }
  closes = 0;
  close() {
    this.closes++;
  }
  async devices() {
    return this.present;
  }
  meterChannel(n: number) {
    this.metered.push(n);
  }
  inputLatency() {
    return 0;
  }
  clockJumps() {
    return 0;
  }
  samples: boolean[] = [];
  takeSamples(on: boolean) {
    this.samples.push(on);
  }
}
