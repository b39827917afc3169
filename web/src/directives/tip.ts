// v-tip="text": the element's tooltip, and its accessible label when it has no visible
// text or label of its own.
import type { Directive } from "vue";
import { tipState } from "../overlays/tip_state";

const firstDelay = 450;
const nextDelay = 60;

const tips = new WeakMap<HTMLElement, string>();
const ownLabels = new WeakSet<HTMLElement>();
let pending: HTMLElement | null = null;
let showing: HTMLElement | null = null;
let timer: ReturnType<typeof setTimeout> | undefined;

function hide(): void {
  clearTimeout(timer);
  pending = null;
  showing = null;
  tipState.on = false;
}

function show(el: HTMLElement): void {
  const rect = el.getBoundingClientRect();
  Object.assign(tipState, { text: tips.get(el) ?? "", l: rect.left, r: rect.right, t: rect.top, b: rect.bottom, on: true });
  showing = el;
}

function setText(el: HTMLElement, text: string): void {
  tips.set(el, text);
  const labelled = el.hasAttribute("aria-label") && !ownLabels.has(el);
  if (text !== "" && !labelled && (el.textContent ?? "").trim() === "") {
    el.setAttribute("aria-label", text);
    ownLabels.add(el);
  }
  if (showing === el) tipState.text = text;
}

function enter(event: PointerEvent): void {
  const el = event.currentTarget as HTMLElement;
  clearTimeout(timer);
  pending = el;
  timer = setTimeout(() => {
    if (pending === el) show(el);
  }, tipState.on ? nextDelay : firstDelay);
}

function leave(event: PointerEvent): void {
  if (pending === event.currentTarget || showing === event.currentTarget) hide();
}

let listening = false;
function listenGlobally(): void {
  if (listening) return;
  listening = true;
  window.addEventListener("pointerdown", hide, { capture: true });
  window.addEventListener("wheel", hide, { capture: true, passive: true });
}

export const tip: Directive<HTMLElement, string> = {
  mounted(el, binding) {
    listenGlobally();
    setText(el, binding.value ?? "");
    el.addEventListener("pointerenter", enter);
    el.addEventListener("pointerleave", leave);
  },
  updated(el, binding) {
    setText(el, binding.value ?? "");
  },
  unmounted(el) {
    if (pending === el || showing === el) hide();
    el.removeEventListener("pointerenter", enter);
    el.removeEventListener("pointerleave", leave);
  },
};
