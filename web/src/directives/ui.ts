// v-ui="name": registers the element by name for code that needs to reach it.
import type { Directive } from "vue";

export const uiElements = new Map<string, HTMLElement>();

function forget(name: string, el: HTMLElement): void {
  if (uiElements.get(name) === el) uiElements.delete(name);
}

export const ui: Directive<HTMLElement, string> = {
  mounted(el, binding) {
    uiElements.set(binding.value, el);
  },
  updated(el, binding) {
    if (binding.value === binding.oldValue) return;
    if (typeof binding.oldValue === "string") forget(binding.oldValue, el);
    uiElements.set(binding.value, el);
  },
  unmounted(el, binding) {
    forget(binding.value, el);
  },
};
