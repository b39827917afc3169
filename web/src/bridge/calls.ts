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

export async function sendBody<C extends RawCommandName>(
  name: C,
  body: Body,
  headers: Partial<Record<CommandHeaders[C], string>>,
): Promise<unknown> {
  try {
    return await invokeRaw(name, body, headers);
  } catch (raw) {
    throw toFailure(raw);
  }
}
