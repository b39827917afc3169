// Conversion between audio-context time (s) and the performance clock (ms) at which that
// moment is heard, through the context's output timestamp when it has a believable one.

export interface TimeSource {
  readonly context: BaseAudioContext & { getOutputTimestamp?: () => AudioTimestamp };
  now(): number;
  latency(): number;
}

// A stamp tells when a sample already went out, so its performance time cannot lie ahead
// of now. The web view's stamp does (it runs at twice the clock's pace), and is not used.
function timestamp(source: TimeSource): { contextTime: number; performanceTime: number } | null {
  const stamp = source.context.getOutputTimestamp?.();
  const performanceTime = stamp?.performanceTime ?? 0;
  const believable = performanceTime > 0 && performanceTime <= source.now();
  return believable ? { contextTime: stamp!.contextTime ?? 0, performanceTime } : null;
}

export function perfOfContext(source: TimeSource, t: number): number {
  const stamp = timestamp(source);
  if (stamp) return stamp.performanceTime + (t - stamp.contextTime) * 1000;
  return source.now() + (t - source.context.currentTime + source.latency()) * 1000;
}

export function contextOfPerf(source: TimeSource, p: number): number {
  const stamp = timestamp(source);
  if (stamp) return stamp.contextTime + (p - stamp.performanceTime) / 1000;
  return source.context.currentTime + (p - source.now()) / 1000 - source.latency();
}
