// The current window's operations and the booth's two commands.
import { currentWindow } from "./ipc.js";
import { callCommand } from "./calls";
import type { BoothMsg, BoothWindowOp } from "./command_records";
import { toFailure } from "./errors";
import { subscribe } from "./events";

const normalised = <T>(call: Promise<T>): Promise<T> =>
  call.catch((raw: unknown) => {
    throw toFailure(raw);
  });

export const isMac = () => navigator.userAgent.includes("Mac");
export const minimize = () => normalised(currentWindow.minimize());
export const toggleMaximize = () => normalised(currentWindow.toggleMaximize());
export const closeWindow = () => normalised(currentWindow.close());
export const isMaximized = (): Promise<boolean> => normalised(currentWindow.isMaximized());
export const startDragging = () => normalised(currentWindow.startDragging());

export const onResized = (handler: (size: { width: number; height: number }) => void) =>
  subscribe(`shell:window:resized`, (payload: { label: string; width: number; height: number }) => {
    if (payload.label === currentWindow.label) handler(payload);
  });

// Every close request runs the guard; the window closes only when it answers true.
export function setCloseGuard(guard: () => boolean | Promise<boolean>): void {
  void normalised(currentWindow.onCloseRequested(async () => await guard()));
}

export const boothSend = (msg: BoothMsg) => callCommand("booth_send", { msg });
export const boothWindow = (op: BoothWindowOp) => callCommand("booth_window", { op });
