// The `api` object: one method per command. JSON methods come from the table, their
// parameters and answers typed from the command manifest; the four raw-body uploads carry
// their values in "x-" headers.
import { apiTable, type ApiRow } from "./api_table";
import { callCommand, sendBody, type Body } from "./calls";
import { commandKeys, type CommandArgs, type CommandResults } from "./command_types";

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

const encode = encodeURIComponent;

// The record of a take that could not reach its project, as the recovery list keeps it.
export interface UnsavedTake {
  project: string;
  title: string;
  line: string;
  capture: string;
  error: unknown;
  meta: unknown;
}

const rawMethods = {
  saveTake: (project: string, line: string, capture: string, meta: unknown, wav: Body) =>
    sendBody("save_take", wav, {
      "x-project": encode(project),
      "x-line": encode(line),
      "x-capture": capture,
      "x-meta": encode(JSON.stringify(meta)),
    }),
  spoolTake: (take: UnsavedTake, wav: Body) =>
    sendBody("spool_take", wav, {
      "x-project": encode(take.project),
      "x-title": encode(take.title),
      "x-line": encode(take.line),
      "x-capture": take.capture,
      "x-error": encode(JSON.stringify(take.error)),
      "x-meta": encode(JSON.stringify(take.meta)),
    }),
  saveRoomTone: (project: string, wav: Body) =>
    sendBody("save_room_tone", wav, { "x-project": encode(project) }),
  journalAppend: (capture: string, seq: number, at: number, samples: Float32Array) =>
    sendBody("journal_append", samples, { "x-capture": capture, "x-seq": String(seq), "x-at": String(at) }),
};

export const api: JsonMethods & typeof rawMethods = {
  ...(Object.fromEntries(
    Object.entries(apiTable).map(([name, row]) => [name, jsonMethod(row)]),
  ) as unknown as JsonMethods),
  ...rawMethods,
};
