// The undo history of the open project: two stacks of entries, each a list of (document
// key, snapshot) pairs. Equal pushes within 700 ms merge, so that typing into a field
// makes one step; at most 200 steps are kept.

export interface UndoDocs {
  snapshot(key: string): unknown;
  restore(key: string, value: unknown): void;
}

type Entry = [key: string, snapshot: unknown][];

export const mergeWindowMs = 700;
export const undoLimit = 200;

export class UndoHistory {
  private undoStack: Entry[] = [];
  private redoStack: Entry[] = [];
  private owner: unknown = null;
  private last: { label: string; keys: string; at: number } | null = null;

  constructor(private readonly now: () => number) {}

  // Empties both stacks and gives the history to a project.
  reset(owner: unknown): void {
    this.undoStack = [];
    this.redoStack = [];
    this.owner = owner;
    this.last = null;
  }

  push(owner: unknown, label: string, keys: string[], docs: UndoDocs): void {
    if (owner !== this.owner) this.reset(owner);
    const at = this.now();
    const joined = keys.join("\n");
    const merges = this.last !== null && this.last.label === label && this.last.keys === joined && at - this.last.at < mergeWindowMs;
    this.last = { label, keys: joined, at };
    if (merges) return;
    this.undoStack.push(keys.map((key) => [key, docs.snapshot(key)]));
    if (this.undoStack.length > undoLimit) this.undoStack.shift();
    this.redoStack = [];
  }

  undo(owner: unknown, docs: UndoDocs): boolean {
    return this.step(owner, docs, this.undoStack, this.redoStack);
  }

  redo(owner: unknown, docs: UndoDocs): boolean {
    return this.step(owner, docs, this.redoStack, this.undoStack);
  }

  canUndo(owner: unknown): boolean {
    return owner === this.owner && this.undoStack.length > 0;
  }

  canRedo(owner: unknown): boolean {
    return owner === this.owner && this.redoStack.length > 0;
  }

  // Drops the newest undo entry without restoring it: an operation whose save failed has
  // undone itself already.
  dropLast(owner: unknown): void {
    if (owner === this.owner) this.undoStack.pop();
    this.last = null;
  }

  // Rewrites every snapshot of a document key in both stacks: a change that undo must never
  // take back (lines that now hold imported takes) enters each of them.
  amend(owner: unknown, key: string, change: (snapshot: unknown) => unknown): void {
    if (owner !== this.owner) return;
    for (const entry of [...this.undoStack, ...this.redoStack])
      for (const pair of entry) if (pair[0] === key) pair[1] = change(pair[1]);
  }

  private step(owner: unknown, docs: UndoDocs, from: Entry[], to: Entry[]): boolean {
    this.last = null;
    if (owner !== this.owner) return false;
    const entry = from.pop();
    if (!entry) return false;
    to.push(entry.map(([key]) => [key, docs.snapshot(key)]));
    for (const [key, snapshot] of entry) docs.restore(key, snapshot);
    return true;
  }
}
