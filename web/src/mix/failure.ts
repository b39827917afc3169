// A failure told in the status line. `failedText`, when given, takes the text's maker, so the
// status line says it again in a language chosen later; else `failed` takes the text made now.
export interface FailureParts {
  failed(message: string): void;
  failedText?(make: () => string): void;
}

export function tellFailure(parts: FailureParts, make: () => string): void {
  if (parts.failedText) parts.failedText(make);
  else parts.failed(make());
}
