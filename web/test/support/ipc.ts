// A stand-in for the shell's ipc scheme: records every call and answers through a handler.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { vi } from "vitest";

export interface Call {
  name: string;
  headers: Record<string, string>;
  json?: unknown;
  bytes?: Uint8Array;
}

export type Answer = { status?: number; json?: unknown; text?: string };

export function answerIpc(handler: (call: Call) => Answer = () => ({ json: null })): Call[] {
  const calls: Call[] = [];
  vi.stubGlobal("fetch", async (url: string, init: RequestInit) => {
    const headers = Object.fromEntries(Object.entries(init.headers ?? {}));
    const call: Call = { name: url.replace("ipc://localhost/", ""), headers };
    if (headers["Content-Type"] === "application/json") call.json = JSON.parse(init.body as string);
    else call.bytes = new Uint8Array(await new Response(init.body as BodyInit).arrayBuffer());
    calls.push(call);
    const answer = handler(call);
    const body = answer.text ?? JSON.stringify(answer.json ?? null);
    const type = answer.text !== undefined ? "text/plain" : "application/json";
    return new Response(body, { status: answer.status ?? 200, headers: { "content-type": type } });
  });
  return calls;
}

// Lets the microtasks of pending calls run.
export const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

export function nativeSource(path: string): string {
  return readFileSync(resolve(import.meta.dirname, "../../..", path), "utf8");
}
