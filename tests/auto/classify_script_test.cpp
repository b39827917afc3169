// Sorting a line's text into Ukrainian, Russian or neither.
#include "auto/translate/classify_script.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dubdesk {
namespace {

TEST(ClassifyScript, LettersMarkersWordsAndLengthDecideInThatOrder) {
  const std::string letters22 = "пппппппппппппппппппппп";
  const struct {
    std::string text;
    Script script;
  } cases[] = {
      {"", Script::Other},
      {"12345", Script::Other},
      {"?!… — «»", Script::Other},
      {"Hello, world", Script::Other},
      {"OK так", Script::Ukrainian},
      {"Привіт", Script::Ukrainian},
      {"Это хорошо", Script::Russian},
      {"Привет", Script::Ukrainian},
      {"Что сейчас", Script::Russian},
      {"Як справи", Script::Ukrainian},
      {"Привет, Mr Smith", Script::Other},
      {"Привет, Mr Smi", Script::Ukrainian},  // 6 Cyrillic of 11
      // Markers count every occurrence: two Russian against one Ukrainian.
      {"ы э і", Script::Russian},
      {"її ё", Script::Ukrainian},
      // Equal markers leave it to the words.
      {"і ы що", Script::Ukrainian},
      {"і ы что это", Script::Russian},
      // Words run over both apostrophes; other characters part them. A listed word inside
      // a longer one does not count.
      {"что-как", Script::Russian},
      {"что'как", Script::Ukrainian},
      {"что’как", Script::Ukrainian},
      {"чтожно", Script::Ukrainian},
      // Upper case is lower-cased first.
      {"ЩО", Script::Ukrainian},
      {"ЧТО СЕЙЧАС", Script::Russian},
      {"ЭТО", Script::Russian},
      // No marker and no word: 24 Cyrillic letters or more is Russian.
      {letters22 + "п", Script::Ukrainian},
      {letters22 + "пп", Script::Russian},
      {"пппппппппппп пппппппппппп", Script::Russian},
      {"ппппппппппп пппппппппппп", Script::Ukrainian},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_script(c.text), c.script) << c.text;
  }
}

}  // namespace
}  // namespace dubdesk
