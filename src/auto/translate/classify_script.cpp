/*
 * Guesses a text's language in a single pass over its lower-cased form. The pass counts letters,
 * Cyrillic letters and letters particular to each language, and looks up each word in two short
 * lists. The counts are then weighed in a fixed order, each later test used only when the earlier
 * one ties.
 */
#include "auto/translate/classify_script.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <string>

#include "core/utf8_text.hpp"

namespace dubdesk {
namespace {

// Entries in both lists must be lower case, because they are compared byte for byte with
// lower-cased words.
constexpr std::array<std::string_view, 43> kUkrainianWords = {
    "що",    "це",    "як",   "хто",   "де",    "ні",   "мене", "він",    "вона",
    "вони",  "був",   "була", "було",  "тільки", "зараз", "тепер", "чому",  "тут",
    "добре", "може",  "дуже", "щоб",   "але",   "або",  "коли", "дякую",  "ще",
    "вже",   "цей",   "ця",   "чи",    "щось",  "ось",  "оце",  "треба",  "хіба",
    "адже",  "бо",    "аби",  "навіть", "знову", "тоді", "сказав"};

constexpr std::array<std::string_view, 42> kRussianWords = {
    "что",    "это",   "как",    "кто",   "где",    "нет",   "меня",  "она",
    "они",    "его",   "мне",    "был",   "была",   "было",  "только", "сейчас",
    "теперь", "почему", "здесь", "хорошо", "может", "очень", "если",  "чтобы",
    "когда",  "спасибо", "уже",  "еще",   "этот",   "эта",   "вот",   "надо",
    "нужно",  "тоже",  "опять",  "тогда", "сказал", "или",   "ничего", "сегодня",
    "конечно", "чем"};

bool is_letter(char32_t c) { return u_isUAlphabetic(static_cast<UChar32>(c)); }
bool is_cyrillic(char32_t c) { return c >= 0x0400 && c <= 0x04FF; }
bool is_ukrainian_only(char32_t c) { return c == U'і' || c == U'ї' || c == U'є' || c == U'ґ'; }
bool is_russian_only(char32_t c) { return c == U'ы' || c == U'э' || c == U'ъ' || c == U'ё'; }

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

}  // namespace

Script classify_script(std::string_view text) {
  const std::string lower = unicode_lower(text);
  std::size_t letters = 0, cyrillic = 0, ukrainian = 0, russian = 0;
  std::size_t ukrainian_words = 0, russian_words = 0;
  std::size_t word_start = 0;
  // Takes the byte offset just after the word; an empty run, as between two spaces, is not looked
  // up.
  const auto end_word = [&](std::size_t at) {
    if (at > word_start) {
      const std::string_view word(lower.data() + word_start, at - word_start);
      ukrainian_words += listed(kUkrainianWords, word);
      russian_words += listed(kRussianWords, word);
    }
  };
  for (std::size_t at = 0; at < lower.size();) {
    const std::size_t start = at;
    const char32_t c = next_char(lower, at);
    if (is_letter(c)) {
      ++letters;
      cyrillic += is_cyrillic(c);
      ukrainian += is_ukrainian_only(c);
      russian += is_russian_only(c);
    } else if (c != U'\u2019' && c != U'\'') {
      end_word(start);
      word_start = at;
    }
  }
  // The last word has no separator after it to end it.
  end_word(lower.size());
  // The majority must be strict: 5 Cyrillic letters of 10 give Other, 6 of 10 go on.
  if (cyrillic == 0 || 2 * cyrillic <= letters) return Script::Other;
  // The counts are compared, not mere presence: two і against one ы read as Ukrainian. A tie, 0 to
  // 0 included, falls through to the words.
  if (ukrainian != russian) return ukrainian < russian ? Script::Russian : Script::Ukrainian;
  if (ukrainian_words != russian_words) {
    return ukrainian_words < russian_words ? Script::Russian : Script::Ukrainian;
  }
  return cyrillic >= 24 ? Script::Russian : Script::Ukrainian;
}

}  // namespace dubdesk
