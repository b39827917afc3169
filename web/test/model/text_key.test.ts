import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { emptyTextKey, textKey } from "../../src/model/text_key";

// The native tests read the same file.
const vectors: { cases: { name: string; text: string; key: string }[] } = JSON.parse(
  readFileSync(resolve(import.meta.dirname, "../../../tests/fixtures/text_key_vectors.json"), "utf8"),
);

describe("text key", () => {
  it.each(vectors.cases.map((c) => [c.name, c.text, c.key]))("%s", (_name, text, key) => {
    expect(textKey(text)).toBe(key);
  });
  it("keys the empty text as the native side does", () => {
    expect(textKey("")).toBe(emptyTextKey);
    expect(vectors.cases.length).toBeGreaterThan(10);
  });
});
