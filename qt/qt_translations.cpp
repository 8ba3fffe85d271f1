/*
 * Puts Qt's Japanese texts into the application for a Japanese locale and takes them out on
 * destruction; for other languages it loads nothing.
 */
#include "qt/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

QtTranslations::QtTranslations(const QLocale& locale) {
  if (locale.language() != QLocale::Japanese) return;
  auto translator = std::make_unique<QTranslator>();
  // qtbase holds every text the widgets show: buttons, file dialog, menus.
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return;
  }
  // Ownership is kept only after a successful install, so the destructor removes just what was
  // installed.
  if (QCoreApplication::installTranslator(translator.get())) m_translator = std::move(translator);
}

QtTranslations::~QtTranslations() {
  if (m_translator) QCoreApplication::removeTranslator(m_translator.get());
}
