// The page's speech span meets the table of cases the native rule meets.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { levels10ms, speechSpan, speechThreshold } from "../../src/audio/analysis";

interface Segment {
  ms: number;
  amplitude?: number;
  hz?: number;
}

interface Case {
  name: string;
  rate: number;
  segments: Segment[];
  threshold: number;
  near?: number;
  span: { start: number; end: number } | null;
}

const table: { cases: Case[] } = JSON.parse(
  readFileSync(resolve(import.meta.dirname, "../../../tests/fixtures/speech_span_cases.json"), "utf8"),
);

// The take a case describes (see the table's "about").
function caseTake(c: Case): Float32Array {
  const samples: number[] = [];
  for (const segment of c.segments) {
    const count = Math.round((segment.ms * c.rate) / 1000);
    const amplitude = segment.amplitude ?? 0;
    for (let k = 0; k < count; k++) {
      const t = samples.length;
      samples.push(segment.hz ? amplitude * Math.sin((2 * Math.PI * segment.hz * t) / c.rate) : amplitude);
    }
  }
  return Float32Array.from(samples);
}

describe("speech span cases shared with the native side", () => {
  it("has cases", () => expect(table.cases.length).toBeGreaterThan(0));

  it.each(table.cases.map((c) => [c.name, c] as const))("%s", (_, c) => {
    const take = caseTake(c);
    expect(Math.abs(speechThreshold(levels10ms(take, c.rate)) - c.threshold)).toBeLessThanOrEqual(c.near ?? 1e-6);
    const found = speechSpan(take, c.rate);
    if (c.span === null) expect(found).toBeNull();
    else {
      expect(found).not.toBeNull();
      expect(found!.start).toBeCloseTo(c.span.start, 9);
      expect(found!.end).toBeCloseTo(c.span.end, 9);
    }
  });
});
