// The `api` object: one method per command. JSON methods come from the table, their
// parameters and answers typed from the command manifest; the four raw-body uploads carry
// their values in "x-" headers.
import { apiTable, type ApiRow } from "./api_table";
import { callCommand, sendBody, type Body } from "./calls";
import { commandKeys, type CommandArgs, type CommandHeaders, type CommandResults } from "./command_types";

type Table = typeof apiTable;

// The parameters of a command's call in key order, without the keys that the row fills.
type Unfilled<Keys extends readonly unknown[], Filled> = Keys extends readonly [infer Head, ...infer Rest]
  ? Head extends Filled
    ? Unfilled<Rest, Filled>
    : [Head, ...Unfilled<Rest, Filled>]
  : [];
type AllOptional<A, Keys extends readonly unknown[]> = Keys extends readonly [infer Head extends keyof A, ...infer Rest]
  ? undefined extends A[Head]
    ? AllOptional<A, Rest>
    : false
  : true;
// A parameter may be left out when it and every one after it are optional.
type Positional<A, Keys extends readonly unknown[]> = Keys extends readonly [infer Head extends keyof A, ...infer Rest]
  ? AllOptional<A, Keys> extends true
    ? [A[Head]?, ...Positional<A, Rest>]
    : [A[Head], ...Positional<A, Rest>]
  : [];

type FilledKeys<Row> = Row extends { fill: infer Fill } ? keyof Fill : never;
type Params<Row extends ApiRow> = Row extends { whole: true }
  ? [args: CommandArgs[Row["command"]]]
  : Positional<CommandArgs[Row["command"]], Unfilled<(typeof commandKeys)[Row["command"]], FilledKeys<Row>>>;
type Answer<Row extends ApiRow> = Row extends { samples: true } ? Float32Array : CommandResults[Row["command"]];
type JsonMethods = { [Name in keyof Table]: (...params: Params<Table[Name]>) => Promise<Answer<Table[Name]>> };

// A sample answer arrives as raw little-endian 32-bit floats, or as a JSON list of numbers.
const samplesOf = (answer: unknown): Float32Array =>
  answer instanceof ArrayBuffer ? new Float32Array(answer, 0, answer.byteLength >> 2) : Float32Array.from(answer as number[]);

function jsonMethod(row: ApiRow) {
  const keys: readonly string[] = commandKeys[row.command];
  const fill = row.fill ?? {};
  const params = keys.filter((key) => !(key in fill));
  return async (...values: unknown[]) => {
    let args: Record<string, unknown>;
    if (row.whole) {
      args = (values[0] as Record<string, unknown>) ?? {};
    } else {
      args = {};
      // A parameter left out is sent as null.
      params.forEach((key, index) => (args[key] = values[index] ?? null));
      for (const key of keys) if (key in fill) args[key] = fill[key](args as never);
      args = Object.fromEntries(keys.map((key) => [key, args[key]]));
    }
    const answer = await callCommand(row.command, args as never);
    return row.samples ? samplesOf(answer) : answer;
  };
}

type Headers<C extends keyof CommandHeaders> = CommandHeaders[C];

// The record of a take that could not reach its project, as the recovery list keeps it.
export interface UnsavedTake {
  project: string;
  title: string;
  line: string;
  capture: string;
  error: Headers<"spool_take">["x-error"];
  meta: Headers<"spool_take">["x-meta"];
}

const rawMethods = {
  saveTake: (project: string, line: string, capture: string, meta: Headers<"save_take">["x-meta"], wav: Body) =>
    sendBody("save_take", wav, { "x-project": project, "x-line": line, "x-capture": capture, "x-meta": meta }),
  spoolTake: (take: UnsavedTake, wav: Body) =>
    sendBody("spool_take", wav, {
      "x-project": take.project,
      "x-title": take.title,
      "x-line": take.line,
      "x-capture": take.capture,
      "x-error": take.error,
      "x-meta": take.meta,
    }),
  saveRoomTone: (project: string, wav: Body) => sendBody("save_room_tone", wav, { "x-project": project }),
  journalAppend: (capture: string, seq: number, at: number, samples: Float32Array) =>
    sendBody("journal_append", samples, { "x-capture": capture, "x-seq": seq, "x-at": at }),
};

export const api: JsonMethods & typeof rawMethods = {
  ...(Object.fromEntries(
    Object.entries(apiTable).map(([name, row]) => [name, jsonMethod(row)]),
  ) as unknown as JsonMethods),
  ...rawMethods,
};
