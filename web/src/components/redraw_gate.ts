// Lets a canvas be drawn only when what it shows changed. The web view composites in
// software here, and a large canvas drawn every display frame costs most of the frame: a
// Record view ran at 7 frames a second on two busy cores with its canvases drawn every
// frame, and at 58 without them, starving the picture it shows.
export class RedrawGate {
  private last: readonly unknown[] | null = null;

  // Whether the values differ from the last call's (compared one by one, objects by identity).
  changed(values: readonly unknown[]): boolean {
    const last = this.last;
    this.last = values;
    return !last || last.length !== values.length || values.some((value, k) => !Object.is(value, last[k]));
  }

  invalidate(): void {
    this.last = null;
  }
}
