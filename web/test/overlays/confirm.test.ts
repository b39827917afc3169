import { mount } from "@vue/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import { defineComponent, nextTick, ref } from "vue";
import Confirm from "../../src/main/frame/Confirm.vue";
import { trap } from "../../src/directives/focus_trap";
import { answerConfirm, ask, confirmState } from "../../src/overlays/confirm";

afterEach(() => {
  answerConfirm(false);
  document.body.innerHTML = "";
});

const tab = (shift = false) =>
  document.activeElement!.dispatchEvent(new KeyboardEvent("keydown", { key: "Tab", shiftKey: shift, bubbles: true, cancelable: true }));

describe("ask", () => {
  it("a second request answers the first with false and shows itself", async () => {
    const first = ask({ title: "First?", ok: "Yes" });
    const second = ask({ title: "Second?", ok: "Yes" });
    expect(await first).toBe(false);
    expect(confirmState.value?.title).toBe("Second?");
    answerConfirm(true);
    expect(await second).toBe(true);
  });

  it("Escape answers false and does not reach the window's shortcuts; Cancel has the focus", async () => {
    const wrapper = mount(Confirm, { attachTo: document.body });
    const seen: string[] = [];
    const listener = (event: KeyboardEvent) => seen.push(event.key);
    window.addEventListener("keydown", listener);
    const answer = ask({ title: "Delete?", body: "It goes.", ok: "Delete" });
    await nextTick();
    await nextTick();
    expect(document.activeElement?.getAttribute("data-test")).toBe("confirm-cancel");
    expect(wrapper.get("[role=alertdialog]").text()).toContain("It goes.");
    expect(wrapper.get("[data-test=confirm-ok]").classes()).toContain("destructive");
    document.activeElement!.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true }));
    expect(await answer).toBe(false);
    window.removeEventListener("keydown", listener);
    expect(seen).toEqual([]);
    wrapper.unmount();
  });

  it("the confirming button answers true; the veil answers false", async () => {
    const wrapper = mount(Confirm, { attachTo: document.body });
    const yes = ask({ title: "Go?", ok: "Go", go: true });
    await nextTick();
    expect(wrapper.get("[data-test=confirm-ok]").classes()).toContain("primary");
    await wrapper.get("[data-test=confirm-ok]").trigger("click");
    expect(await yes).toBe(true);
    const no = ask({ title: "Go?", ok: "Go" });
    await nextTick();
    await wrapper.get(".veil").trigger("pointerdown");
    expect(await no).toBe(false);
    wrapper.unmount();
  });
});

describe("the focus trap", () => {
  it("makes the rest of the page inert, cycles Tab inside, and restores focus and the page", async () => {
    const wrapper = mount(
      defineComponent({
        directives: { trap },
        setup: () => ({ open: ref(false) }),
        template: `<div><button id="outside">outside</button><div id="aside"><input id="other"></div><div class="tooltip" id="tip"></div>
          <div v-if="open" id="wrap"><span id="sibling"></span><div id="dialog" v-trap><button id="a">a</button><button id="off" disabled>x</button><input id="b"><button id="c">c</button></div></div></div>`,
      }),
      { attachTo: document.body },
    );
    const outside = document.getElementById("outside")!;
    outside.focus();
    (wrapper.vm as unknown as { open: boolean }).open = true;
    await nextTick();
    const el = (id: string) => document.getElementById(id)!;
    expect(document.activeElement).toBe(el("dialog"));
    expect([el("outside").inert, el("aside").inert, el("sibling").inert, el("tip").inert]).toEqual([true, true, true, false]);
    expect(el("dialog").inert).toBeFalsy();

    // Shift+Tab on the dialog itself goes to the last element, Tab on the last to the first.
    tab(true);
    expect(document.activeElement).toBe(el("c"));
    tab();
    expect(document.activeElement).toBe(el("a"));
    tab();
    expect(document.activeElement).toBe(el("b"));
    tab(true);
    expect(document.activeElement).toBe(el("a"));

    // Added later beside the dialog: inert as well.
    const late = document.createElement("div");
    el("wrap").append(late);
    await vi.waitFor(() => expect(late.inert).toBe(true));

    (wrapper.vm as unknown as { open: boolean }).open = false;
    await nextTick();
    expect([el("outside").inert, el("aside").inert]).toEqual([false, false]);
    expect(document.activeElement).toBe(outside);
    wrapper.unmount();
  });
});
