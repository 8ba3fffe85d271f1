/*
 * Chooses between English and Japanese from the locale variables and fills numbered placeholders
 * in the chosen text. CliText picks the pattern first and hands it to FillIn, so each language can
 * place the same arguments in its own order.
 */
#include "cli/cli_text.h"

#include <cstdlib>

namespace {

bool IsJapanese(std::string_view locale) {
  // language[_territory][.codeset][@modifier]
  std::string_view language = locale.substr(0, locale.find_first_of("_.@"));
  return language == "ja";
}

}  // namespace

CliLanguage CliLanguageOf(const char* lcAll, const char* lcMessages, const char* lang) {
  for (const char* value : {lcAll, lcMessages, lang}) {
    // The first variable that is set decides alone: LC_ALL=C with LANG=ja_JP.UTF-8 gives English.
    if (value != nullptr && value[0] != '\0') return IsJapanese(value) ? CliLanguage::kJapanese : CliLanguage::kEnglish;
  }
  return CliLanguage::kEnglish;
}

CliLanguage CliLanguageFromEnvironment() {
  return CliLanguageOf(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

std::string CliText::operator()(const char* english, const char* japanese,
                                std::initializer_list<std::string_view> args) const {
  return FillIn((*this)(english, japanese), args);
}

std::string FillIn(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  size_t i = 0;
  while (i < pattern.size()) {
    size_t close = pattern[i] == '{' ? pattern.find('}', i) : std::string_view::npos;
    if (close != std::string_view::npos && close > i + 1) {
      std::string_view digits = pattern.substr(i + 1, close - i - 1);
      size_t n = 0;
      bool number = true;
      for (char c : digits) {
        if (c < '0' || c > '9') number = false;
        n = n * 10 + static_cast<size_t>(c - '0');
      }
      // Numbers count from 1. "{0}", a number beyond the arguments or anything but digits falls
      // through and is copied as written.
      if (number && n >= 1 && n <= args.size()) {
        out += *(args.begin() + (n - 1));
        // Continues behind the placeholder in the pattern, so braces inside an argument are never
        // expanded.
        i = close + 1;
        continue;
      }
    }
    out += pattern[i++];
  }
  return out;
}
