#pragma once
// Qt's own texts (the standard buttons, the file dialog) in Japanese on a
// Japanese desktop and in Qt's English everywhere else, so that a box never
// mixes a Japanese message with a button of a third language. The program's
// own texts are Japanese whatever the desktop.

#include <QLocale>
#include <memory>

class QTranslator;

class QtTranslations {
 public:
  // Installs the translation for locale into the application; it stays in
  // force while this object lives.
  explicit QtTranslations(const QLocale& locale = QLocale::system());
  ~QtTranslations();
  QtTranslations(const QtTranslations&) = delete;
  QtTranslations& operator=(const QtTranslations&) = delete;

  // A translation was found and installed.
  bool Loaded() const { return m_translator != nullptr; }

 private:
  std::unique_ptr<QTranslator> m_translator;
};
