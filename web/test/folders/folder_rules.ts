// Which folder of a source tree may import which: a folder imports only folders in lower
// layers or, when its layer says so, folders beside it, and no two folders import each other
// by any path. The rules read the import lines, so a fault names its file and line.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, posix, relative, sep } from "node:path";

// A layer's folders import folders of lower layers, but never those in `not`; with
// `sideways` they also import each other, as long as no circle forms. From a folder or
// module named in `typesOnly` (a path under the root, without extension) they import
// types only: the live objects there are handed to them instead.
export type Layer = { folders: string[]; sideways?: boolean; not?: string[]; typesOnly?: string[] };

// `typeOnly`: an `import type` or `export type` statement, which leaves no import behind.
export type Import = { file: string; line: number; target: string; typeOnly: boolean };

export type Fault =
  | { kind: "upward" | "barred"; file: string; line: number; from: string; to: string }
  | { kind: "value"; file: string; line: number; from: string; to: string; target: string }
  | { kind: "unplaced"; folder: string }
  | { kind: "circle"; folders: string[] };

const sourceFile = /\.(ts|js|vue)$/;
// An import statement, over as many lines as its names take, or a dynamic import.
const importStatement =
  /(?<=^|[\s;])(?:import|export)\s+(type\s+)?(?:[\w*{}\s,$]+\s+from\s+)?["']([^"']+)["']|\bimport\(\s*["']([^"']+)["']\s*\)/g;

// The source files under root, as paths relative to it.
export function walk(root: string, at = root): string[] {
  return readdirSync(at)
    .sort()
    .flatMap((name) => {
      const path = join(at, name);
      if (statSync(path).isDirectory()) return walk(root, path);
      return sourceFile.test(name) ? [relative(root, path).split(sep).join("/")] : [];
    });
}

// The relative imports of every source file under root, each resolved to a path under root
// and named by the line its statement starts on.
export function readImports(root: string): Import[] {
  const found: Import[] = [];
  for (const file of walk(root)) {
    const text = readFileSync(join(root, file), "utf8");
    for (const match of text.matchAll(importStatement)) {
      const spec = match[2] ?? match[3];
      if (!spec.startsWith(".")) continue;
      const line = text.slice(0, match.index).split("\n").length;
      const target = posix.normalize(posix.join(posix.dirname(file), spec));
      found.push({ file, line, target, typeOnly: match[1] !== undefined });
    }
  }
  return found;
}

// A file's folder is its first path part; the files at the root make the folder ".".
export function folderOf(path: string): string {
  const slash = path.indexOf("/");
  return slash < 0 ? "." : path.slice(0, slash);
}

export function folderGraph(imports: Import[]): Map<string, Set<string>> {
  const graph = new Map<string, Set<string>>();
  for (const { file, target } of imports) {
    const from = folderOf(file);
    const to = folderOf(target);
    if (!graph.has(from)) graph.set(from, new Set());
    if (!graph.has(to)) graph.set(to, new Set());
    if (from !== to) graph.get(from)!.add(to);
  }
  return graph;
}

// The strongly connected groups of more than one node (Tarjan), each sorted.
export function circles(graph: Map<string, Set<string>>): string[][] {
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const stack: string[] = [];
  const onStack = new Set<string>();
  const groups: string[][] = [];
  const visit = (node: string) => {
    index.set(node, index.size);
    low.set(node, index.get(node)!);
    stack.push(node);
    onStack.add(node);
    for (const next of graph.get(node) ?? []) {
      if (!index.has(next)) {
        visit(next);
        low.set(node, Math.min(low.get(node)!, low.get(next)!));
      } else if (onStack.has(next)) {
        low.set(node, Math.min(low.get(node)!, index.get(next)!));
      }
    }
    if (low.get(node) !== index.get(node)) return;
    const group: string[] = [];
    let member: string;
    do {
      member = stack.pop()!;
      onStack.delete(member);
      group.push(member);
    } while (member !== node);
    if (group.length > 1) groups.push(group.sort());
  };
  for (const node of [...graph.keys()].sort()) if (!index.has(node)) visit(node);
  return groups;
}

// The file graph, a file's imports resolved to the source files they name.
export function fileGraph(root: string, imports: Import[]): Map<string, Set<string>> {
  const files = new Set(walk(root));
  const resolve = (target: string) =>
    [target, `${target}.ts`, `${target}.js`, `${target}/index.ts`].find((path) => files.has(path));
  const graph = new Map<string, Set<string>>([...files].map((file) => [file, new Set<string>()]));
  for (const { file, target } of imports) {
    const to = resolve(target);
    if (to !== undefined && to !== file) graph.get(file)!.add(to);
  }
  return graph;
}

export function checkFolders(root: string, layers: Layer[]): Fault[] {
  const rank = new Map<string, number>();
  layers.forEach((layer, at) => layer.folders.forEach((folder) => rank.set(folder, at)));
  const imports = readImports(root);
  const faults: Fault[] = [];
  for (const folder of [...new Set(walk(root).map(folderOf))].sort()) {
    if (!rank.has(folder)) faults.push({ kind: "unplaced", folder });
  }
  for (const { file, line, target, typeOnly } of imports) {
    const from = folderOf(file);
    const to = folderOf(target);
    if (from === to || !rank.has(from) || !rank.has(to)) continue;
    const layer = layers[rank.get(from)!];
    const bare = target.replace(sourceFile, "");
    const typesFrom = layer.typesOnly?.find((path) => bare === path || bare.startsWith(`${path}/`));
    if (typesFrom !== undefined && !typeOnly) faults.push({ kind: "value", file, line, from, to: typesFrom, target: bare });
    const below = rank.get(to)! < rank.get(from)!;
    const beside = rank.get(to) === rank.get(from) && layer.sideways === true;
    if (!below && !beside) faults.push({ kind: "upward", file, line, from, to });
    else if (layer.not?.includes(to)) faults.push({ kind: "barred", file, line, from, to });
  }
  for (const folders of circles(folderGraph(imports))) faults.push({ kind: "circle", folders });
  return faults;
}

export function describe(fault: Fault, root: string): string {
  switch (fault.kind) {
    case "upward":
      return `${join(root, fault.file)}:${fault.line}: ${fault.from}/ may not import ${fault.to}/, a layer not below it`;
    case "barred":
      return `${join(root, fault.file)}:${fault.line}: ${fault.from}/ may not import ${fault.to}/`;
    case "value":
      return `${join(root, fault.file)}:${fault.line}: ${fault.from}/ may import only types from ${fault.to} (${fault.target}); its live objects come through the services handed in`;
    case "unplaced":
      return `${join(root, fault.folder)}: a folder in no layer`;
    case "circle":
      return `${root}: folders import each other in a circle: ${fault.folders.join(", ")}`;
  }
}
