import { describe, expect, it } from "vitest";
import { deliveryProfile, effectiveFormat } from "../../src/model/delivery_profiles";

describe("delivery profiles", () => {
  it.each([
    ["podcast", "podcast"],
    ["ebu", "ebu"],
    ["loud", "stream"],
    [undefined, "stream"],
    [3, "stream"],
  ])("%s reads as %s", (stored, id) => expect(deliveryProfile(stored)).toBe(id));

  it.each([
    ["mp4", true, "mp4"],
    ["mp4", false, "wav"],
    ["mp3", false, "mp3"],
    ["wav", true, "wav"],
    ["ogg", true, "mp4"],
  ])("%s with picture %s exports %s", (chosen, picture, format) =>
    expect(effectiveFormat(chosen, picture as boolean)).toBe(format));
});
