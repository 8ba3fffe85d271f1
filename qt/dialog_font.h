#pragma once
// The dialogs' font: a Japanese UI font at 9 points, as the templates ask.
// IPA P Gothic comes first because its kana are proportional like the
// templates' font, so the texts fit the widths the templates give them.

#include <QFont>
#include <QStringList>

inline QFont DialogFont() {
  QFont font;
  font.setFamilies({QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans CJK JP")});
  font.setPointSize(9);
  return font;
}
