// The project's mix versions: at most 24, each call replacing the list with its answer
// while the project is still open; comparing one plays it instead of the mix.
import { reactive } from "vue";
import type { Snap } from "../bridge/command_records";
import { text } from "../texts/text";
import { tellFailure } from "./failure";
import type { Mix } from "./mix_records";
import { mixView } from "./mix_view";

export const maxVersions = 24;
export const maxNameLength = 60;

export interface SnapshotParts {
  project(): { id: string; mix: unknown } | null;
  list(id: string): Promise<Snap[]>;
  save(id: string, name: string, mix: unknown): Promise<Snap[]>;
  remove(id: string, snap: string): Promise<Snap[]>;
  // Asks before a version goes; true to go on.
  confirmDelete(snap: Snap): Promise<boolean>;
  // The heard mix changed: plays it again at once when the mix plays, else refreshes.
  compareChanged(): void;
  restore(snap: Snap): void;
  failed(message: string): void;
  failedText?(make: () => string): void;
  errorText(failure: unknown): string;
}

export const snapshots = reactive({ project: null as string | null, list: [] as Snap[], busy: false });

export function resetSnapshots(): void {
  Object.assign(snapshots, { project: null, list: [], busy: false });
}

export const defaultVersionName = (): string => text("mixSnaps.defaultName", { n: snapshots.list.length + 1 });
export const versionsFull = (): boolean => snapshots.list.length >= maxVersions;

export class MixSnapshots {
  constructor(private readonly parts: SnapshotParts) {}

  private async run(key: "mixSnaps.loadFailed" | "mixSnaps.saveFailed" | "mixSnaps.deleteFailed", call: (id: string) => Promise<Snap[]>): Promise<boolean> {
    const project = this.parts.project();
    if (!project) return false;
    snapshots.busy = true;
    try {
      const list = await call(project.id);
      if (this.parts.project() !== project) return false;
      snapshots.project = project.id;
      snapshots.list = list;
      return true;
    } catch (failure) {
      if (this.parts.project() === project) tellFailure(this.parts, () => text(key, { reason: this.parts.errorText(failure) }));
      return false;
    } finally {
      snapshots.busy = false;
    }
  }

  // On opening: unless the list already belongs to this project.
  open(): Promise<boolean> {
    const project = this.parts.project();
    if (!project || snapshots.project === project.id) return Promise.resolve(false);
    return this.run("mixSnaps.loadFailed", (id) => this.parts.list(id));
  }

  // The trimmed name, or "Version {n}"; refused while busy or at 24 versions.
  save(name: string): Promise<boolean> {
    const project = this.parts.project();
    if (!project || snapshots.busy || versionsFull()) return Promise.resolve(false);
    const chosen = name.trim().slice(0, maxNameLength) || defaultVersionName();
    return this.run("mixSnaps.saveFailed", (id) => this.parts.save(id, chosen, project.mix ?? {}));
  }

  async remove(snap: Snap): Promise<boolean> {
    if (snapshots.busy || !(await this.parts.confirmDelete(snap))) return false;
    if (mixView.compare?.id === snap.id) this.compare(null);
    return this.run("mixSnaps.deleteFailed", (id) => this.parts.remove(id, snap.id));
  }

  // A version heard instead of the mix, or none; the same version again ends it.
  compare(snap: Snap | null): void {
    mixView.compare = snap && mixView.compare?.id !== snap.id ? { id: snap.id, name: snap.name, mix: snap.mix as Mix } : null;
    this.parts.compareChanged();
  }

  restore(snap: Snap): void {
    this.parts.restore(snap);
  }
}
