// The queue of free takes waiting for their text: one fill at a time, and in the "idle" mode
// none while recording is busy, so that the recognition never competes with the capture for
// the processor. A fill running when recording starts is stopped and tried again after.
export type FillPref = "auto" | "now" | "idle" | "button" | "off";
export type FillMode = Exclude<FillPref, "auto">;

// "auto" fills right after the take only on a Mac; on this system it waits for recording to
// stop, as on Windows.
export const fillMode = (pref: FillPref, mac: boolean): FillMode => (pref === "auto" ? (mac ? "now" : "idle") : pref);

export interface FillHost {
  mode(): FillMode;
  recordingBusy(): boolean;
  // A project is open, a recognition model is present and nothing is being recognised.
  ready(): boolean;
  // Recognises the take and fills its line; resolves when done, whatever the outcome.
  fill(file: string, run: { stopped: boolean }): Promise<void>;
  cancel(): void; // stops the recognition that runs
}

export class FillQueue {
  files: string[] = [];
  running: { file: string; stopped: boolean } | null = null;

  constructor(private readonly host: FillHost) {}

  queue(file: string): void {
    const mode = this.host.mode();
    if (mode === "button" || mode === "off" || this.files.includes(file) || this.running?.file === file) return;
    this.files.push(file);
    this.pump();
  }

  pump(): void {
    const mode = this.host.mode();
    if (mode === "button" || mode === "off") {
      this.files = [];
      return;
    }
    if (this.running || this.files.length === 0 || !this.host.ready()) return;
    if (mode === "idle" && this.host.recordingBusy()) return;
    const run = { file: this.files.shift()!, stopped: false };
    this.running = run;
    void this.host.fill(run.file, run).finally(() => {
      if (this.running === run) this.running = null;
      this.pump();
    });
  }

  // The fill mode or the recording's state changed.
  changed(): void {
    const run = this.running;
    if (run && !run.stopped && this.host.recordingBusy() && this.host.mode() === "idle") {
      run.stopped = true;
      this.running = null;
      this.files.unshift(run.file);
      this.host.cancel();
    }
    this.pump();
  }

  clear(): void {
    if (this.running) this.running.stopped = true;
    this.running = null;
    this.files = [];
  }
}
