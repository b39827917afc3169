// The booth's estimate of the main window's performance clock from ping/pong round trips,
// and the film position it gives with the main window's clock record.

export interface BoothClock {
  off: number | null; // main performance time (ms) at which film time 0 passes, while running
  held: number; // the film position to hold (s) while not running
  paused: boolean;
}

interface Sample {
  rtt: number;
  delta: number;
}

const kept = 10;

export class ClockEstimate {
  private samples: Sample[] = [];
  delta: number | null = null; // main performance time − booth performance time, ms
  rtt = Infinity;

  // A pong: the ping's own send time echoed, the main page's time when it answered, and now.
  pong(t0: number, tm: number, now: number): void {
    this.samples.push({ rtt: now - t0, delta: tm - (t0 + now) / 2 });
    if (this.samples.length > kept) this.samples.shift();
    const best = this.samples.reduce((a, b) => (b.rtt < a.rtt ? b : a));
    this.delta = best.delta;
    this.rtt = best.rtt;
  }

  // The first ten pings go 150 ms apart, then one every 2 s.
  static nextPingAfter = (sent: number) => (sent < 10 ? 150 : 2000);

  running = (clock: BoothClock) => clock.off !== null && this.delta !== null;

  // The film position (s) at booth time t (ms); null while the estimate has no sample yet.
  filmAt(clock: BoothClock, t: number): number | null {
    if (clock.off === null) return clock.held;
    if (this.delta === null) return null;
    return (t + this.delta - clock.off) / 1000;
  }
}
