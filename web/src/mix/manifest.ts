// The manifest of the heard mix: one `mix_manifest` call at a time, a refresh asked while
// one runs made once after it, the newest answer kept, pending saves awaited first.
import { text } from "../texts/text";
import type { Mix, MixManifest } from "./mix_records";
import { mixView } from "./mix_view";

export interface ManifestParts {
  project(): { id: string; mix: unknown } | null;
  flush(id: string): Promise<void>;
  mixManifest(id: string, mix: Mix | null): Promise<MixManifest>;
  failed(message: string): void;
  errorText(failure: unknown): string;
}

// The mix heard and built: the compared version's while one is compared.
export const heardMix = (project: { mix: unknown }): Mix | null => mixView.compare?.mix ?? (project.mix as Mix | null) ?? null;

export class ManifestRefresh {
  private running: Promise<MixManifest | null> | null = null;
  private next: Promise<MixManifest | null> | null = null;
  private seq = 0;

  constructor(private readonly parts: ManifestParts) {}

  // Answers the manifest this refresh gave, or null when it failed or no longer counts.
  refresh(): Promise<MixManifest | null> {
    if (!this.running) {
      this.running = this.call().finally(() => (this.running = null));
      return this.running;
    }
    this.next ??= this.running.then(() => {
      this.next = null;
      return this.refresh();
    });
    return this.next;
  }

  // A closed project's answers count no more.
  forget(): void {
    this.seq++;
  }

  private async call(): Promise<MixManifest | null> {
    const parts = this.parts;
    const project = parts.project();
    if (!project) return null;
    const seq = ++this.seq;
    try {
      await parts.flush(project.id);
      const answer = await parts.mixManifest(project.id, mixView.compare?.mix ?? null);
      if (parts.project() !== project || seq !== this.seq) return null;
      mixView.manifest = answer;
      mixView.problem = null;
      mixView.premaster = answer.fingerprint;
      return answer;
    } catch (failure) {
      if (parts.project() !== project || seq !== this.seq) return null;
      const reason = parts.errorText(failure);
      if (reason !== mixView.problem) parts.failed(text("mixDesk.failedBuild", { reason }));
      mixView.problem = reason;
      return null;
    }
  }
}
