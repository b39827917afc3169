// The film's bed waveform for the timelines' Sound and Bed lanes: fetched once per project
// and picture build and shared by every timeline; a failure leaves the lane without a wave.
import { markRaw, shallowRef, type ShallowRef } from "vue";
import { api } from "../../bridge/api";
import type { OpenProject } from "../../state/project/open_project";

const peaks = shallowRef<Float32Array | null>(null);
let key = "";

export function bedPeaks(project: OpenProject): ShallowRef<Float32Array | null> {
  const wanted = `${project.id}\n${project.film?.built ?? ""}`;
  if (!project.picture) return shallowRef(null);
  if (key !== wanted) {
    key = wanted;
    peaks.value = null;
    api.bedPeaks(project.id).then(
      (values) => {
        if (key === wanted) peaks.value = markRaw(values);
      },
      () => {
        if (key === wanted) key = "";
      },
    );
  }
  return peaks;
}
