// The stress mark (U+0301) of the word at the caret, toggled by a key in the text field.
const MARK = "\u0301";
const isLetter = (char: string | undefined) => char !== undefined && /\p{L}/u.test(char);
const inWord = (char: string | undefined) => char === MARK || isLetter(char);

// The text and caret after the toggle, or null outside a word. A mark right after the caret
// goes; otherwise the word's mark moves after the letter before the caret.
export function toggleStress(text: string, caret: number): { text: string; caret: number } | null {
  if (text[caret] === MARK) return { text: text.slice(0, caret) + text.slice(caret + 1), caret };
  if (!isLetter(text[caret - 1])) return null;
  let start = caret;
  while (start > 0 && inWord(text[start - 1])) start--;
  let end = caret;
  while (end < text.length && inWord(text[end])) end++;
  const before = text.slice(start, caret).replaceAll(MARK, "");
  const after = text.slice(caret, end).replaceAll(MARK, "");
  return { text: text.slice(0, start) + before + MARK + after + text.slice(end), caret: start + before.length + 1 };
}

export const withoutStress = (text: string) => text.replaceAll(MARK, "");
