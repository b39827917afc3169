// The web form of the native error record, and the texts of failures.
import { formatNumber, text, type KeyUnder, type TextKey, type TextParams } from "../texts/text";
import { errorCodes } from "./error_codes";

export class AppError extends Error {
  readonly code: string;
  readonly params: Record<string, unknown>;

  constructor(code: string, params: Record<string, unknown> = {}) {
    super(code);
    this.name = "AppError";
    this.code = code;
    this.params = params;
  }
}

export interface ErrorRecord {
  code: string;
  params?: Record<string, unknown>;
}

// What a failed call answers: an error object stays; a record with a text `code` becomes
// an AppError; anything else a plain error with the value's text.
export function toFailure(value: unknown): Error {
  if (value instanceof Error) return value;
  if (typeof value === "object" && value !== null && typeof (value as ErrorRecord).code === "string") {
    const record = value as ErrorRecord;
    return new AppError(record.code, record.params ?? {});
  }
  return new Error(typeof value === "string" ? value : (JSON.stringify(value) ?? String(value)));
}

export function isCancelled(failure: unknown): boolean {
  return failure instanceof AppError && failure.code === "cancelled";
}

interface Check {
  id: KeyUnder<"mix.checks">;
  value: number | null;
}

function checksText(checks: Check[]): string {
  return checks
    .map((check) => {
      const value = typeof check.value === "number" ? formatNumber(check.value, 1) : text("mix.unmeasured");
      return `${text(`mix.checks.${check.id}`)}: ${value}`;
    })
    .join(", ");
}

const knownCodes = new Set(errorCodes);

export function errorText(failure: unknown): string {
  if (!(failure instanceof AppError)) {
    return failure instanceof Error ? failure.message : String(failure);
  }
  const kept: TextParams = {};
  for (const [key, value] of Object.entries(failure.params)) {
    if (key === "checks" && Array.isArray(value)) kept.checks = checksText(value as Check[]);
    else if (typeof value === "string" || typeof value === "number") kept[key] = value;
  }
  // Every known code has a text (the text tables' test holds them to the code list).
  const shown = knownCodes.has(failure.code) ? text(`errors.${failure.code}` as TextKey, kept) : failure.code;
  const detail = failure.params.detail;
  return typeof detail === "string" && detail !== "" ? `${shown} (${detail})` : shown;
}

// The record kept in state for a failure; any failure that is not an AppError is "internal".
export function errorRecord(failure: unknown): Required<ErrorRecord> {
  if (failure instanceof AppError) return { code: failure.code, params: failure.params };
  return { code: "internal", params: { detail: errorText(failure) } };
}

// The native side of this command was left out of this build: not a fault to show the user.
export function isUnavailable(failure: unknown): boolean {
  const record = errorRecord(failure);
  return record.code === "internal" && record.params.detail === "not available in this build";
}

export function toAppError(record: ErrorRecord): AppError {
  return new AppError(record.code, record.params ?? {});
}
