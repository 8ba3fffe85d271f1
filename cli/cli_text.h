#pragma once
// The language of nelvarin-cli's own messages: Japanese under a Japanese
// locale, English under any other. The system's own texts (message boxes,
// log lines, file names) stay as they are whatever the locale.

#include <initializer_list>
#include <string>
#include <string_view>

#include "process/failure_text.h"

enum class CliLanguage { kEnglish, kJapanese };

// The locale of messages as POSIX picks it: LC_ALL, else LC_MESSAGES, else
// LANG, whichever is set first and not empty. Japanese is "ja" with or
// without a territory, codeset or modifier ("ja_JP.UTF-8", "ja_JP", "ja").
CliLanguage CliLanguageOf(const char* lcAll, const char* lcMessages, const char* lang);
// The same from the process's environment.
CliLanguage CliLanguageFromEnvironment();

// Picks our texts in one language; every message of nelvarin-cli's own is
// written in both, where it is used:
//   err << say("cancelled", "取り消しました") ...
//   say("{1}: \"{2}\" is not a folder", "{1}: \"{2}\" はフォルダではありません", {name, value})
class CliText {
 public:
  explicit CliText(CliLanguage language = CliLanguage::kEnglish) : m_language(language) {}
  CliLanguage language() const { return m_language; }
  bool japanese() const { return m_language == CliLanguage::kJapanese; }

  const char* operator()(const char* english, const char* japanese) const {
    return m_language == CliLanguage::kJapanese ? japanese : english;
  }
  // With {1}, {2}, ... replaced by the arguments in order.
  std::string operator()(const char* english, const char* japanese,
                         std::initializer_list<std::string_view> args) const;

 private:
  CliLanguage m_language;
};

// The words of a failed report's step in the same language.
inline FailureLanguage CliFailureLanguage(const CliText& say) {
  return say.japanese() ? FailureLanguage::kJapanese : FailureLanguage::kEnglish;
}

// pattern with {1}, {2}, ... replaced by args; an unknown number stays as it is.
std::string FillIn(std::string_view pattern, std::initializer_list<std::string_view> args);
