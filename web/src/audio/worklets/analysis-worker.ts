// The analysis worker: one request at a time, in arrival order.
import { answerRequest } from "../analysis_worker";
import type { AnalysisRequest } from "../messages";

self.onmessage = (event: MessageEvent<AnalysisRequest>) => {
  const { reply, transfer } = answerRequest(event.data);
  self.postMessage(reply, { transfer });
};
