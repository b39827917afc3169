// The analysis worker's answer to one request, with the buffers its reply transfers.
import { analyseTake, guideLeak } from "./analysis";
import type { AnalysisReply, AnalysisRequest } from "./messages";
import { spectrogram } from "./spectrum";

export interface Answer {
  reply: AnalysisReply;
  transfer: ArrayBuffer[];
}

export function answerRequest(request: AnalysisRequest): Answer {
  const { id } = request;
  try {
    if ("spec" in request && request.spec) {
      const s = spectrogram(request.pcm, request.sr);
      return { reply: { id, s }, transfer: [s.data.buffer as ArrayBuffer] };
    }
    if ("x" in request) return { reply: { id, leak: guideLeak(request.pcm, request.x, request.slack) }, transfer: [] };
    const a = analyseTake(request.pcm, request.sr);
    return { reply: { id, a }, transfer: [a.peaks.buffer as ArrayBuffer] };
  } catch (error) {
    return { reply: { id, error: error instanceof Error ? error.message : String(error) }, transfer: [] };
  }
}
