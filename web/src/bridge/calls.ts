// Command calls: every failure reaches the caller normalised; failures of JSON calls,
// except the telemetry commands' own, also go to the failure hook.
import { invoke, invokeRaw } from "../../placeholder/bridge.js";
import { toFailure } from "./errors";

export type FailureHook = (command: string, failure: Error) => void;
let failureHook: FailureHook | null = null;

export function setFailureHook(hook: FailureHook | null): void {
  failureHook = hook;
}

export async function callCommand(name: string, args: Record<string, unknown> = {}): Promise<any> {
  try {
    return await invoke(name, args);
  } catch (raw) {
    const failure = toFailure(raw);
    if (failureHook && !name.startsWith("telemetry_")) failureHook(name, failure);
    throw failure;
  }
}

export type Body = ArrayBuffer | ArrayBufferView | Blob;

export async function sendBody(name: string, body: Body, headers: Record<string, string>): Promise<any> {
  try {
    return await invokeRaw(name, body, headers);
  } catch (raw) {
    throw toFailure(raw);
  }
}
