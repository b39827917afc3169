// The save queue: dirty documents of the open project go to `save_edit` a fraction of a
// second after the change, coalesced into one call, never two calls of one project at once.
import type { Clock } from "../../audio/clock";
import { jsonCopy } from "../json_copy";

export type DocName = "script" | "state" | "mix";
const delays: Record<DocName, number> = { state: 250, script: 400, mix: 250 };

// What the queue needs of a project: its id, its revision and its documents.
export interface Saved {
  id: string;
  rev: number;
  script: unknown;
  state: unknown;
  mix: unknown;
}

export type SaveEdit = (id: string, rev: number, script: unknown, state: unknown, mix: unknown) => Promise<number>;

interface QueueEntry {
  project: Saved;
  dirty: Set<DocName>;
  timer: number | null;
  running: Promise<void> | null;
}

export interface SaveReport {
  saving(busy: boolean): void;
  failed(failure: unknown | null): void;
}

export class SaveQueue {
  private entries = new Map<string, QueueEntry>();

  constructor(
    private readonly clock: Pick<Clock, "setTimeout" | "clearTimeout">,
    private readonly saveEdit: SaveEdit,
    private readonly report: SaveReport,
  ) {}

  markDirty(project: Saved, doc: DocName): void {
    let entry = this.entries.get(project.id);
    if (!entry || entry.project !== project) {
      if (entry?.timer != null) this.clock.clearTimeout(entry.timer);
      entry = { project, dirty: new Set(), timer: null, running: null };
      this.entries.set(project.id, entry);
    }
    entry.dirty.add(doc);
    if (entry.timer !== null) this.clock.clearTimeout(entry.timer);
    const fired = entry;
    entry.timer = this.clock.setTimeout(() => {
      fired.timer = null;
      this.run(fired).catch(() => {});
    }, delays[doc]);
  }

  // Runs every pending save of one project (or all); fails with the first failure.
  async flush(id?: string): Promise<void> {
    const entries = id === undefined ? [...this.entries.values()] : [this.entries.get(id)].filter((e) => e !== undefined);
    for (const entry of entries) {
      if (entry.timer !== null) {
        this.clock.clearTimeout(entry.timer);
        entry.timer = null;
      }
      await this.run(entry);
    }
  }

  unsaved(id?: string): boolean {
    return [...this.entries.values()].some((e) => (id === undefined || e.project.id === id) && (e.dirty.size > 0 || e.running !== null));
  }

  dirtyDocs(id: string): DocName[] {
    return [...(this.entries.get(id)?.dirty ?? [])];
  }

  // Forgets a project's pending saves (its documents were written elsewhere or dropped).
  discard(id: string): void {
    const entry = this.entries.get(id);
    if (entry?.timer != null) this.clock.clearTimeout(entry.timer);
    this.entries.delete(id);
  }

  private run(entry: QueueEntry): Promise<void> {
    if (entry.running) return entry.running.then(() => (entry.dirty.size > 0 ? this.run(entry) : undefined));
    entry.running = this.loop(entry).finally(() => {
      entry.running = null;
      if (entry.dirty.size === 0 && this.entries.get(entry.project.id) === entry) this.entries.delete(entry.project.id);
    });
    return entry.running;
  }

  private async loop(entry: QueueEntry): Promise<void> {
    const project = entry.project;
    while (entry.dirty.size > 0) {
      const docs = new Set(entry.dirty);
      entry.dirty.clear();
      this.report.saving(true);
      const copy = (doc: DocName) => (docs.has(doc) ? jsonCopy(project[doc]) : null);
      try {
        project.rev = await this.saveEdit(project.id, project.rev, copy("script"), copy("state"), copy("mix"));
        this.report.failed(null);
      } catch (failure) {
        for (const doc of docs) entry.dirty.add(doc);
        this.report.saving(false);
        this.report.failed(failure);
        throw failure;
      }
    }
    this.report.saving(false);
  }
}
