// The page's folders import only downwards, and no two folders import each other by any path.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { checkFolders, circles, describe as say, fileGraph, readImports, walk, type Layer } from "./folder_rules";

const src = join(__dirname, "../../src");

// The stores and the real engines: the pass, playback and take saving are handed them by
// the composition root, so that they run the same against stand-ins.
const live = ["state", "audio/engine", "audio/clock"];

// Bottom first. The frame of each window and the composition root are at the top; the
// components take what they show as props and so never read the stores.
const layers: Layer[] = [
  { folders: ["texts", "icons", "styles"] },
  { folders: ["bridge"] },
  { folders: ["audio", "overlays", "model"] },
  { folders: ["state"] },
  { folders: ["keys", "directives"] },
  { folders: ["telemetry", "fonts", "monitor"] },
  { folders: ["saving"], typesOnly: live },
  { folders: ["playback"], typesOnly: live },
  { folders: ["record"], typesOnly: live },
  { folders: ["sound"], typesOnly: live },
  { folders: ["ready"], typesOnly: live },
  { folders: ["mix"], typesOnly: live },
  { folders: ["delivery"], typesOnly: live },
  { folders: ["revisions", "proof"], typesOnly: live },
  { folders: ["takes"], typesOnly: live },
  { folders: ["exchange"], typesOnly: live },
  { folders: ["guidance"], typesOnly: live },
  { folders: ["components"], not: ["state"] },
  { folders: ["views"] },
  { folders: ["main", "booth", "."], sideways: true },
];

describe("the page's folders", () => {
  it("import only folders below them, and in no circle", () => {
    expect(checkFolders(src, layers).map((fault) => say(fault, src))).toEqual([]);
  });

  it("hold no import circle between files either", () => {
    const imports = readImports(src);
    expect(circles(fileGraph(src, imports))).toEqual([]);
  });

  it("wire the services of the pass, playback and take saving in the composition root only", () => {
    // A call, not the function's own definition.
    const calls = walk(src).flatMap((file) => {
      const text = readFileSync(join(src, file), "utf8");
      return [...text.matchAll(/(?<!function )\b(wirePasses|wirePlayback|wireSaving|wireTakes)\(/g)].map((call) => `${file} ${call[1]}`);
    });
    expect(calls.sort()).toEqual(["main/wiring.ts wirePasses", "main/wiring.ts wirePlayback", "main/wiring.ts wireSaving", "main/wiring.ts wireTakes"]);
  });
});

describe("the folder check", () => {
  let root = "";
  afterEach(() => rmSync(root, { recursive: true, force: true }));

  // A tree of files by path under a fresh folder.
  function tree(files: Record<string, string>): string {
    root = mkdtempSync(join(tmpdir(), "folders-"));
    for (const [path, text] of Object.entries(files)) {
      mkdirSync(dirname(join(root, path)), { recursive: true });
      writeFileSync(join(root, path), text);
    }
    return root;
  }

  const three: Layer[] = [{ folders: ["low"] }, { folders: ["mid", "side"], sideways: true }, { folders: ["top", "."], sideways: true, not: ["low"] }];

  it("passes a tree whose imports all go down, in every form of import line", () => {
    const at = tree({
      "low/a.ts": "export const a = 1;\n",
      "mid/b.ts": 'import { a } from "../low/a";\nexport { a } from "../low/a";\nexport * from "../low/a";\n',
      "side/c.ts": 'import type { b } from "../mid/b";\nimport {\n  a,\n  type A,\n} from "../low/a";\n',
      "top/d.vue": '<script setup lang="ts">\nimport "../mid/b";\nconst c = () => import("../side/c");\n</script>\n',
      "main.ts": 'import { createApp } from "vue";\nimport "./top/d.vue";\n',
    });
    expect(checkFolders(at, three)).toEqual([]);
    expect(readImports(at).map(({ file, line, target }) => `${file}:${line} ${target}`)).toEqual([
      "main.ts:2 top/d.vue",
      "mid/b.ts:1 low/a",
      "mid/b.ts:2 low/a",
      "mid/b.ts:3 low/a",
      "side/c.ts:1 mid/b",
      "side/c.ts:2 low/a",
      "top/d.vue:2 mid/b",
      "top/d.vue:3 side/c",
    ]);
  });

  it("names the file and line of an import upwards, where its statement starts", () => {
    const at = tree({
      "low/a.ts": 'export const a = 1;\n\nimport {\n  b,\n} from "../mid/b";\n',
      "mid/b.ts": "export const b = 2;\n",
    });
    expect(checkFolders(at, three)).toEqual([{ kind: "upward", file: "low/a.ts", line: 3, from: "low", to: "mid" }]);
    expect(say(checkFolders(at, three)[0], at)).toBe(`${at}/low/a.ts:3: low/ may not import mid/, a layer not below it`);
  });

  it("names an import of a folder below that the layer bars", () => {
    const at = tree({ "low/a.ts": "export const a = 1;\n", "top/d.ts": '// reads the store\nimport { a } from "../low/a";\n' });
    expect(checkFolders(at, three)).toEqual([{ kind: "barred", file: "top/d.ts", line: 2, from: "top", to: "low" }]);
  });

  it("finds a circle between folders of one layer, however long", () => {
    const sideways: Layer[] = [{ folders: ["p", "q", "r", "s"], sideways: true }];
    const at = tree({
      "p/a.ts": 'import "../q/b";\n',
      "q/b.ts": 'import "../r/c";\n',
      "r/c.ts": 'import "../p/a";\n',
      "s/d.ts": 'import "../p/a";\n',
    });
    expect(checkFolders(at, sideways)).toEqual([{ kind: "circle", folders: ["p", "q", "r"] }]);
  });

  it("lets a layer import only types from the folders and modules it names", () => {
    const typed: Layer[] = [{ folders: ["store", "eng"] }, { folders: ["rec"], typesOnly: ["store", "eng/engine"] }];
    const at = tree({
      "store/s.ts": "export const s = 1;\nexport type S = number;\n",
      "eng/engine.ts": "export const e = 1;\n",
      "eng/tool.ts": "export const t = 1;\n",
      "rec/fine.ts": [
        'import type { S } from "../store/s";',
        "import type {",
        "  S as T,",
        '} from "../store/s";',
        'export type { S } from "../store/s";',
        'import type * as engine from "../eng/engine";',
        'import { t } from "../eng/tool";',
        "",
      ].join("\n"),
      "rec/faulty.ts": [
        'import { s } from "../store/s";',
        'import { type S } from "../store/s";',
        'import "../store/s.ts";',
        'export { e } from "../eng/engine";',
        'const late = () => import("../eng/engine");',
        "",
      ].join("\n"),
    });
    const value = (line: number, to: string, target: string) => ({ kind: "value", file: "rec/faulty.ts", line, from: "rec", to, target });
    expect(checkFolders(at, typed)).toEqual([
      value(1, "store", "store/s"),
      value(2, "store", "store/s"),
      value(3, "store", "store/s"),
      value(4, "eng/engine", "eng/engine"),
      value(5, "eng/engine", "eng/engine"),
    ]);
    expect(say(checkFolders(at, typed)[0], at)).toBe(
      `${at}/rec/faulty.ts:1: rec/ may import only types from store (store/s); its live objects come through the services handed in`,
    );
  });

  it("names a folder that is in no layer", () => {
    const at = tree({ "low/a.ts": "export const a = 1;\n", "stray/x.ts": 'import "../low/a";\n' });
    expect(checkFolders(at, three)).toEqual([{ kind: "unplaced", folder: "stray" }]);
  });

  it("finds a circle of files, through a folder's index and across folders", () => {
    const at = tree({
      "low/a.ts": 'import "./b";\n',
      "low/b.ts": 'import "../mid";\n',
      "mid/index.ts": 'import "../low/a";\n',
      "mid/free.ts": 'import "../low/a";\n',
    });
    expect(circles(fileGraph(at, readImports(at)))).toEqual([["low/a.ts", "low/b.ts", "mid/index.ts"]]);
  });
});
