// v-trap on a dialog: while mounted, the rest of the page is inert and Tab cycles inside it;
// on unmount the focus goes back where it was.
import type { Directive } from "vue";

// Overlays that stay usable beside a dialog.
const keptLive = ".tooltip, .scrim, [role=menu], [aria-live], [aria-modal=true]";

const focusable =
  "a[href], button:not([disabled]), input:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex='-1'])";

interface Trap {
  before: Element | null;
  madeInert: Set<HTMLElement>;
  observer: MutationObserver;
  keydown: (event: KeyboardEvent) => void;
}

const traps = new WeakMap<HTMLElement, Trap>();

function makeInert(el: HTMLElement, trap: Trap, node: Node): void {
  if (!(node instanceof HTMLElement) || node === el || node.contains(el)) return;
  if (node.inert || node.matches(keptLive)) return;
  node.inert = true;
  trap.madeInert.add(node);
}

// The element itself and each ancestor up to the body: their siblings.
function parentsOf(el: HTMLElement): HTMLElement[] {
  const parents: HTMLElement[] = [];
  for (let node = el.parentElement; node && node !== document.documentElement; node = node.parentElement) {
    parents.push(node);
    if (node === document.body) break;
  }
  return parents;
}

const visible = (node: HTMLElement) => node.getClientRects().length > 0 || node === document.activeElement;

function cycle(el: HTMLElement, event: KeyboardEvent): void {
  if (event.key !== "Tab") return;
  const inside = [...el.querySelectorAll<HTMLElement>(focusable)].filter(visible);
  event.preventDefault();
  if (inside.length === 0) return;
  const at = inside.indexOf(document.activeElement as HTMLElement);
  const first = inside[0];
  const last = inside[inside.length - 1];
  if (event.shiftKey) (at <= 0 ? last : inside[at - 1]).focus();
  else (at < 0 || at === inside.length - 1 ? first : inside[at + 1]).focus();
}

export const trap: Directive<HTMLElement> = {
  mounted(el) {
    const state: Trap = {
      before: document.activeElement,
      madeInert: new Set(),
      observer: new MutationObserver((records) => {
        for (const record of records) for (const node of record.addedNodes) makeInert(el, state, node);
      }),
      keydown: (event) => cycle(el, event),
    };
    traps.set(el, state);
    for (const parent of parentsOf(el)) {
      for (const child of parent.children) makeInert(el, state, child);
      state.observer.observe(parent, { childList: true });
    }
    el.addEventListener("keydown", state.keydown);
    if (!el.hasAttribute("tabindex")) el.tabIndex = -1;
    el.focus();
  },
  unmounted(el) {
    const state = traps.get(el);
    if (!state) return;
    traps.delete(el);
    state.observer.disconnect();
    el.removeEventListener("keydown", state.keydown);
    for (const node of state.madeInert) node.inert = false;
    if (state.before instanceof HTMLElement && state.before.isConnected) state.before.focus();
  },
};
