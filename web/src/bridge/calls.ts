// Command calls: every failure reaches the caller normalised; failures of JSON calls,
// except the telemetry commands' own, also go to the failure hook.
import { invoke, invokeRaw } from "./ipc.js";
import type { CommandArgs, CommandHeaders, CommandName, CommandResults, RawCommandName } from "./command_types";
import { toFailure } from "./errors";

export type FailureHook = (command: string, failure: Error) => void;
let failureHook: FailureHook | null = null;

export function setFailureHook(hook: FailureHook | null): void {
  failureHook = hook;
}

export async function callCommand<C extends CommandName>(name: C, args: CommandArgs[C]): Promise<CommandResults[C]> {
  try {
    return await invoke(name, args);
  } catch (raw) {
    const failure = toFailure(raw);
    if (failureHook && !name.startsWith("telemetry_")) failureHook(name, failure);
    throw failure;
  }
}

export type Body = ArrayBuffer | ArrayBufferView | Blob;

// Each header value is sent percent-encoded: a text as it is, any other value as JSON.
export async function sendBody<C extends RawCommandName>(
  name: C,
  body: Body,
  headers: Partial<CommandHeaders[C]>,
): Promise<CommandResults[C]> {
  const sent: Record<string, string> = {};
  for (const [key, value] of Object.entries(headers)) {
    sent[key] = encodeURIComponent(typeof value === "string" ? value : JSON.stringify(value));
  }
  try {
    return await invokeRaw(name, body, sent);
  } catch (raw) {
    throw toFailure(raw);
  }
}
