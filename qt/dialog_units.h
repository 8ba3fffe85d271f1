#pragma once
// Dialog templates give positions in dialog units: a quarter of the dialog
// font's average character width across, an eighth of its height down.
// Converting them as Windows does keeps each control's place and proportions
// whatever font the desktop gives us.

#include <QFont>
#include <QFontMetrics>
#include <QRect>

struct DialogUnits {
  int baseX = 4;  // average character width in pixels
  int baseY = 8;  // character height in pixels

  static DialogUnits ForFont(const QFont& font) {
    QFontMetrics metrics(font);
    // Windows averages over exactly these 52 letters and rounds.
    int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    DialogUnits units;
    units.baseX = (width + 26) / 52;
    units.baseY = metrics.height();
    return units;
  }

  // Rounded to the nearest pixel, as MulDiv does (templates have no negative
  // coordinates).
  int X(int x) const { return (x * baseX * 2 + 4) / 8; }
  int Y(int y) const { return (y * baseY * 2 + 8) / 16; }
  QRect Rect(int x, int y, int width, int height) const { return QRect(X(x), Y(y), X(width), Y(height)); }
};
