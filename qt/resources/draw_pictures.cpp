// Draws the application icon and the about box's two banners into the files
// beside this source: PNG for the Qt dialog, and for the Windows program the
// banners as 8-bit palette BMP and the icon as an ICO of three sizes. Run it
// again after changing a picture:
//   cmake --build build --target nelvarin_draw_pictures
//   QT_QPA_PLATFORM=offscreen build/bin/nelvarin_draw_pictures qt/resources

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QFile>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// The second family is the fallback for the first. The size is in pixels, not points, so the text
// keeps its proportion to the picture whatever the screen's resolution.
QFont PictureFont(int pixels, bool bold) {
  QFont font;
  font.setFamilies({QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")});
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

// A gamma spectrum in miniature: a falling background with three peaks.
QPainterPath Spectrum(QRectF area, double phase) {
  QPainterPath path;
  // Each row is one peak's centre, height and standard deviation; centre and deviation are
  // fractions of the area's width.
  const double peaks[][3] = {{0.22, 0.75, 0.025}, {0.48, 0.55, 0.02}, {0.8, 0.35, 0.03}};
  for (int i = 0; i <= 200; ++i) {
    double t = i / 200.0;
    // The falling term starts at 0.25 and the ripple adds 0 to 0.03. phase shifts the ripple
    // alone, so the peaks stand at the same places in every picture.
    double y = 0.25 * std::exp(-3.0 * t) + 0.05 * (1.0 + std::sin(37.0 * t + phase)) * 0.3;
    for (const auto& p : peaks) y += p[1] * std::exp(-((t - p[0]) * (t - p[0])) / (2 * p[2] * p[2]));
    // Picture y grows downwards, so the height is taken off the bottom edge. The cap at 1.0 keeps
    // the curve inside the area.
    QPointF point(area.left() + t * area.width(), area.bottom() - std::min(y, 1.0) * area.height());
    if (i == 0) path.moveTo(point); else path.lineTo(point);
  }
  return path;
}

QImage DrawIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels. Clearing them also leaves the corners outside the rounded
  // plate at alpha 0, which SaveIco turns into mask bits.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The coordinates below lie on a 32-unit grid scaled by s: at size 48, s is 1.5 and the plate
  // runs from 1.5 to 46.5.
  double s = size / 32.0;
  QLinearGradient fill(0, 0, 0, size);
  fill.setColorAt(0, QColor(0x1f, 0x6f, 0x8b));
  fill.setColorAt(1, QColor(0x0b, 0x3a, 0x53));
  p.setBrush(fill);
  p.setPen(QPen(QColor(0x06, 0x25, 0x36), 1.0 * s));
  p.drawRoundedRect(QRectF(1 * s, 1 * s, 30 * s, 30 * s), 6 * s, 6 * s);
  p.setPen(QPen(QColor(0xff, 0xd8, 0x4a), 1.6 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(Spectrum(QRectF(4 * s, 13 * s, 24 * s, 15 * s), 0.0));
  p.setPen(Qt::white);
  // The cast drops the fraction: 6 pixels at size 16, 13 at 32 and 19 at 48.
  p.setFont(PictureFont(static_cast<int>(13 * s), true));
  p.drawText(QRectF(0, 1 * s, size, 13 * s), Qt::AlignCenter, QStringLiteral("N"));
  return image;
}

QImage DrawBanner(int width, int height, QColor top, QColor bottom, const QString& title, const QString& subtitle) {
  QImage image(width, height, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient fill(0, 0, 0, height);
  fill.setColorAt(0, top);
  fill.setColorAt(1, bottom);
  p.fillRect(image.rect(), fill);
  p.setPen(QPen(QColor(255, 255, 255, 70), 1.5));
  // The curve keeps to the right part, from about x = 158 to 345 in a banner 352 wide. It is drawn
  // before the texts, so a long title lies over it.
  p.drawPath(Spectrum(QRectF(width * 0.45, 6, width * 0.53, height - 10), 1.3));
  p.setPen(Qt::white);
  p.setFont(PictureFont(20, true));
  p.drawText(QRectF(10, 3, width - 14, 26), Qt::AlignLeft | Qt::AlignVCenter, title);
  p.setFont(PictureFont(11, false));
  p.drawText(QRectF(11, 29, width - 14, 15), Qt::AlignLeft | Qt::AlignVCenter, subtitle);
  p.setPen(QColor(0, 0, 0, 90));
  p.setBrush(Qt::NoBrush);
  // The half-pixel inset centres the one-pixel pen on the outermost pixels; on whole coordinates
  // antialiasing would smear the frame over two rows.
  p.drawRect(QRectF(0.5, 0.5, width - 1, height - 1));
  return image;
}

// The banner for a Windows bitmap resource: 8 bits with a palette.
bool SaveBmp(const QImage& image, const QString& file) {
  return image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::PreferDither)
      .save(file, "BMP");
}

// Appends the low bytes of value, lowest first, whatever the host's byte order: 40 in 4 bytes
// gives 28 00 00 00. bytes must not exceed 4, the width of value.
void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// An ICO with one 32-bit BGRA entry (and its AND mask) for each image.
bool SaveIco(const std::vector<QImage>& images, const QString& file) {
  // The entries are built before the directory, which has to state their sizes and offsets.
  std::vector<std::vector<uint8_t>> entries;
  for (const QImage& source : images) {
    // The casts to QRgb below rely on this format: 32 bits a pixel, alpha not premultiplied.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width(), h = image.height();
    std::vector<uint8_t> e;
    PutLe(e, 40, 4);  // BITMAPINFOHEADER
    PutLe(e, static_cast<uint32_t>(w), 4);
    PutLe(e, static_cast<uint32_t>(2 * h), 4);  // colour and mask
    PutLe(e, 1, 2);
    PutLe(e, 32, 2);
    // Six zero fields fill the header up to its 40 bytes; the first of them, compression, means
    // plain pixels.
    for (int i = 0; i < 6; ++i) PutLe(e, 0, 4);
    // Bitmap rows are stored from the bottom up, in the mask below too.
    for (int y = h - 1; y >= 0; --y) {
      const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < w; ++x) PutLe(e, line[x], 4);  // B, G, R, A in memory order
    }
    // Mask rows hold one bit a pixel, padded to 4 bytes: widths 16 and 32 take 4 bytes, 48 takes
    // 8.
    const int maskStride = ((w + 31) / 32) * 4;
    for (int y = h - 1; y >= 0; --y) {
      const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      std::vector<uint8_t> row(static_cast<size_t>(maskStride), 0);
      for (int x = 0; x < w; ++x) {
        // A set bit marks a transparent pixel, and the leftmost pixel is the highest bit: x = 10
        // sets 0x20 in byte 1.
        if (qAlpha(line[x]) == 0) row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
      e.insert(e.end(), row.begin(), row.end());
    }
    entries.push_back(std::move(e));
  }
  std::vector<uint8_t> out;
  PutLe(out, 0, 2);
  PutLe(out, 1, 2);  // icon
  PutLe(out, static_cast<uint32_t>(entries.size()), 2);
  // The data starts behind the 6-byte header and 16 bytes for each entry: at 54 for three images.
  // A 16-pixel entry takes 40 + 1024 + 64 = 1128 bytes, so the next starts at 1182.
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    // The field is one byte, and the format reads 0 as 256, which is what the mask makes of 256.
    out.push_back(static_cast<uint8_t>(images[i].width() & 0xFF));
    out.push_back(static_cast<uint8_t>(images[i].height() & 0xFF));
    PutLe(out, 0, 2);   // no palette, reserved
    PutLe(out, 1, 2);   // planes
    PutLe(out, 32, 2);  // bits per pixel
    PutLe(out, static_cast<uint32_t>(entries[i].size()), 4);
    PutLe(out, offset, 4);
    offset += static_cast<uint32_t>(entries[i].size());
  }
  // The order must match the directory loop, since the offsets were summed in it.
  for (const auto& e : entries) out.insert(out.end(), e.begin(), e.end());
  QFile f(file);
  return f.open(QIODevice::WriteOnly) &&
         f.write(reinterpret_cast<const char*>(out.data()), static_cast<qint64>(out.size())) ==
             static_cast<qint64>(out.size());
}

}  // namespace

int main(int argc, char** argv) {
  // Qt needs the application object before fonts can be used, so it comes ahead of the drawing.
  QGuiApplication app(argc, argv);
  QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  const QImage maker = DrawBanner(352, 48, QColor(0x1f, 0x6f, 0x8b), QColor(0x0b, 0x3a, 0x53),
                                  QStringLiteral("コルタ計測室"), QStringLiteral("qolta  放射能測定室"));
  const QImage developer = DrawBanner(119, 48, QColor(0x4d, 0x8f, 0x3a), QColor(0x25, 0x5a, 0x1c),
                                      QStringLiteral("ミルテ"), QStringLiteral("milte 開発"));
  const QImage icon16 = DrawIcon(16), icon32 = DrawIcon(32), icon48 = DrawIcon(48);
  // The chain stops at the first failure; files written before it stay in the folder.
  bool ok = icon32.save(folder + QStringLiteral("/icon.png")) && icon16.save(folder + QStringLiteral("/icon16.png")) &&
            icon48.save(folder + QStringLiteral("/icon48.png")) &&
            maker.save(folder + QStringLiteral("/maker.png")) &&
            developer.save(folder + QStringLiteral("/developer.png")) &&
            SaveBmp(maker, folder + QStringLiteral("/maker.bmp")) &&
            SaveBmp(developer, folder + QStringLiteral("/developer.bmp")) &&
            SaveIco({icon16, icon32, icon48}, folder + QStringLiteral("/nelvarin.ico"));
  if (!ok) std::fprintf(stderr, "cannot write the pictures into %s\n", qPrintable(folder));
  return ok ? 0 : 1;
}
