import { describe, expect, it } from "vitest";
import { inputMeterShown, showInputMeter } from "../../src/audio/input_metering";

describe("whether a view shows the input meter", () => {
  it("holds while any view shows it, and a view hidden twice counts once", () => {
    expect(inputMeterShown()).toBe(false);
    const one = showInputMeter();
    const two = showInputMeter();
    one();
    one();
    expect(inputMeterShown()).toBe(true);
    two();
    expect(inputMeterShown()).toBe(false);
  });
});
