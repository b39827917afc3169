import { mount, type VueWrapper } from "@vue/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import ContextMenu from "../../src/main/frame/ContextMenu.vue";
import { tip } from "../../src/directives/tip";
import { closeMenu, menuState, openMenu, type MenuItem } from "../../src/overlays/menu_state";
import { firstMatch, typeAhead } from "../../src/overlays/type_ahead";

let wrapper: VueWrapper;
const ran: string[] = [];
const item = (label: string, extra: Partial<MenuItem> = {}): MenuItem => ({ label, run: () => ran.push(label), ...extra }) as MenuItem;

// Opens the menu and waits until it is placed and holds the focus.
async function open(items: MenuItem[], filter = ""): Promise<void> {
  openMenu(items, 10, 10, { filter });
  await vi.waitFor(() => expect(document.querySelector("[role=menu]")?.contains(document.activeElement)).toBe(true));
}

const focusedLabel = () => (document.activeElement as HTMLElement)?.querySelector?.(".label")?.textContent ?? document.activeElement?.tagName;
const press = (key: string, target: Element = document.activeElement!) =>
  target.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));

beforeEach(() => {
  ran.length = 0;
  wrapper = mount(ContextMenu, { attachTo: document.body, global: { directives: { tip } } });
});
afterEach(() => {
  closeMenu();
  wrapper.unmount();
  vi.useRealTimers();
});

describe("type-ahead", () => {
  it("builds a prefix within 800 ms and starts anew after a pause", () => {
    let now = 0;
    const typed = typeAhead(() => now);
    expect(typed("s")).toBe("s");
    now = 500;
    expect(typed("a")).toBe("sa");
    now = 1300;
    expect(typed("a")).toBe("saa");
    now = 2101;
    expect(typed("a")).toBe("a");
  });

  it("matches labels in Ukrainian lower case", () => {
    expect(firstMatch(["Звук", "Іспит", null], "і")).toBe(1);
    expect(firstMatch(["Звук"], "x")).toBe(-1);
  });
});

describe("the context menu", () => {
  it("focuses the checked entry, moves with the arrows (wrapping), Home and End, and skips disabled entries", async () => {
    await open([item("One"), { kind: "sep" }, item("Two", { icon: "check" }), item("Off", { disabled: true }), item("Three")]);
    expect(focusedLabel()).toBe("Two");
    press("ArrowDown");
    expect(focusedLabel()).toBe("Three");
    press("ArrowDown");
    expect(focusedLabel()).toBe("One");
    press("ArrowUp");
    expect(focusedLabel()).toBe("Three");
    press("Home");
    expect(focusedLabel()).toBe("One");
    press("End");
    expect(focusedLabel()).toBe("Three");
  });

  it("type-ahead: 's' then 'a' within 800 ms finds 'sa…'; after a pause 'a' alone starts again", async () => {
    vi.useFakeTimers();
    await open([item("Apple"), item("Sound"), item("Save"), item("Album")]);
    press("s");
    expect(focusedLabel()).toBe("Sound");
    vi.advanceTimersByTime(300);
    press("a");
    expect(focusedLabel()).toBe("Save");
    vi.advanceTimersByTime(900);
    press("a");
    expect(focusedLabel()).toBe("Apple");
  });

  it("keys inside never reach the window; Escape and Tab close it", async () => {
    const seen: string[] = [];
    const listener = (event: KeyboardEvent) => seen.push(event.key);
    window.addEventListener("keydown", listener);
    await open([item("One")]);
    press("Escape");
    expect(menuState.on).toBe(false);
    await open([item("One")]);
    press("Tab");
    expect(menuState.on).toBe(false);
    window.removeEventListener("keydown", listener);
    expect(seen).toEqual([]);
  });

  it("with a filter: a letter on an entry only moves the focus to the field; typing filters; Enter runs the first enabled entry", async () => {
    const items: MenuItem[] = [
      { kind: "head", label: "Installed" },
      item("Arial"),
      item("Inter", { disabled: true }),
      { kind: "sep" },
      { kind: "head", label: "Library" },
      item("Interstate"),
      item("Roboto"),
    ];
    await open(items, "Find a font");
    const field = wrapper.get("input.filter");
    expect(document.activeElement).toBe(field.element);
    (wrapper.findAll("button.entry")[0].element as HTMLElement).focus();
    const letter = new KeyboardEvent("keydown", { key: "i", bubbles: true, cancelable: true });
    document.activeElement!.dispatchEvent(letter);
    expect(letter.defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(field.element);
    expect((field.element as HTMLInputElement).value).toBe("");

    await field.setValue("inter");
    const shown = wrapper.findAll(".head, button.entry, .sep").map((el) => el.text());
    expect(shown).toEqual(["Installed", "Inter", "Library", "Interstate"]);
    press("Enter", field.element);
    expect(ran).toEqual(["Interstate"]);
    expect(menuState.on).toBe(false);
  });

  it("says so when no entry matches the filter", async () => {
    await open([item("Arial")], "Find a font");
    await wrapper.get("input.filter").setValue("zzz");
    expect(wrapper.get(".none").text()).toBe("No fonts match");
  });

  it("running an entry closes the menu and gives the focus back before the action runs", async () => {
    const before = document.createElement("button");
    document.body.append(before);
    before.focus();
    let focusWhenRun: Element | null = null;
    await open([{ label: "Go", run: () => (focusWhenRun = document.activeElement) }]);
    await wrapper.get("button.entry").trigger("click");
    expect(focusWhenRun).toBe(before);
    before.remove();
  });
});
