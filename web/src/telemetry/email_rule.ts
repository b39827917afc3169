// The e-mail rule of the report sheet, the same as the native side's: one at sign, not
// first; at most 254 characters and no white space; a "." after the at sign, which
// neither starts nor ends that part.
export function emailLooksValid(text: string): boolean {
  const at = text.indexOf("@");
  if (at <= 0 || text.indexOf("@", at + 1) >= 0 || text.length > 254 || /\s/.test(text)) return false;
  const domain = text.slice(at + 1);
  return domain.includes(".") && !domain.startsWith(".") && !domain.endsWith(".");
}

// Characters as the native side counts them: UTF-16 units.
export const descriptionFits = (text: string): boolean => {
  const trimmed = text.trim();
  return trimmed.length >= 1 && trimmed.length <= 5000;
};
