// The `api` object: one method per command. JSON methods come from the table; the four
// raw-body uploads carry their values in "x-" headers.
import { apiTable, type ApiRow } from "./api_table";
import { callCommand, sendBody, type Body } from "./calls";

type Method = (...params: any[]) => Promise<any>;

function jsonMethod(row: ApiRow): Method {
  const fill = row.fill ?? {};
  const params = row.keys.filter((key) => !(key in fill));
  return async (...values: unknown[]) => {
    let args: Record<string, unknown>;
    if (row.whole) {
      args = (values[0] as Record<string, unknown>) ?? {};
    } else {
      args = {};
      // A parameter left out is sent as null.
      params.forEach((key, index) => (args[key] = values[index] ?? null));
      for (const key of row.keys) if (key in fill) args[key] = fill[key](args);
      args = Object.fromEntries(row.keys.map((key) => [key, args[key]]));
    }
    const answer = await callCommand(row.command, args);
    return row.samples ? Float32Array.from(answer as number[]) : answer;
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

type JsonMethods = { [name in keyof typeof apiTable]: Method };

export const api: JsonMethods & typeof rawMethods = {
  ...(Object.fromEntries(
    Object.entries(apiTable).map(([name, row]) => [name, jsonMethod(row as ApiRow)]),
  ) as JsonMethods),
  ...rawMethods,
};
