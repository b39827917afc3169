// The shell's side of a page, as the tests stand in for it: the object the shell injects
// at document start, and an ipc answerer over fetch.
import { vi } from "vitest";

let sink: ((...message: unknown[]) => void) | null = null;
Object.defineProperty(window, "__dubdesk", {
  value: Object.freeze({
    label: "main",
    platform: "linux",
    mediaBase: "http://127.0.0.1:41234/0123456789abcdef0123456789abcdef/",
    attach(fn: (...message: unknown[]) => void) {
      sink = fn;
    },
    push(...message: unknown[]) {
      sink?.(...message);
    },
  }),
});

vi.stubGlobal("fetch", () => Promise.reject(new Error("no ipc answerer in this test")));
