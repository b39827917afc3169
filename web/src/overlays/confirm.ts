// The one confirmation request of a window.
import { shallowRef } from "vue";

export interface ConfirmRequest {
  title: string;
  quote?: string;
  body?: string;
  ok: string;
  go?: boolean;
}

interface Open extends ConfirmRequest {
  answer: (agreed: boolean) => void;
}

export const confirmState = shallowRef<Open | null>(null);

// A new request answers an open one with false first.
export function ask(request: ConfirmRequest): Promise<boolean> {
  answerConfirm(false);
  return new Promise((resolve) => {
    confirmState.value = { ...request, answer: resolve };
  });
}

export function answerConfirm(agreed: boolean): void {
  const open = confirmState.value;
  if (!open) return;
  confirmState.value = null;
  open.answer(agreed);
}
