// The watchers that note a feature used and a first step done, each from a condition of the
// window's state; a condition that already holds when they start counts at once.
import { watch } from "vue";
import type { Feature, StepId } from "./tables";

export type Conditions<Name extends string> = Record<Name, () => boolean>;

function watchAll<Name extends string>(conditions: Conditions<Name>, mark: (name: Name) => void, gate: () => boolean): () => void {
  const stops = (Object.keys(conditions) as Name[]).map((name) =>
    watch(
      () => gate() && conditions[name](),
      (holds) => holds && mark(name),
      { immediate: true },
    ),
  );
  return () => stops.forEach((stop) => stop());
}

export const watchFeatures = (conditions: Conditions<Feature>, mark: (feature: Feature) => void) => watchAll(conditions, mark, () => true);

// Steps count only while the studio screen shows a project.
export const watchSteps = (conditions: Conditions<StepId>, studio: () => boolean, mark: (step: StepId) => void) => watchAll(conditions, mark, studio);
