// Whether any view shows the input's meter. The input's samples are metered only then:
// metering a microphone that no view shows kept the audio thread and the page busy in an
// idle studio.
let shown = 0;

// A view shows the input meter from now until it calls the answer.
export function showInputMeter(): () => void {
  shown++;
  let hidden = false;
  return () => {
    if (hidden) return;
    hidden = true;
    shown--;
  };
}

export const inputMeterShown = (): boolean => shown > 0;
