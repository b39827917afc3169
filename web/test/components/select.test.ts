import { mount } from "@vue/test-utils";
import { describe, expect, it } from "vitest";
import Select from "../../src/components/Select.vue";

describe("a select's name", () => {
  it.each([
    ["an option that names the control is read as it is", "Fit", "Fit: off", "Fit: off"],
    ["a plain option follows the control's name", "Output", "Speakers", "Output: Speakers"],
  ])("%s", (_name, label, option, spoken) => {
    const select = mount(Select, { props: { options: [{ value: 0, label: option }], value: 0, label } });
    expect(select.get("button").attributes("aria-label")).toBe(spoken);
    expect(select.get(".shown").text()).toBe(option);
  });
});
