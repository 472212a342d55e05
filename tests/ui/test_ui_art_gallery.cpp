// The program's pictures: sizes at every pixel ratio, content inside the picture's click zones,
// and a gallery of every picture at 96 and 192 pixels per inch in <build>/gallery for people to
// look at:
//   art-glyphs-1x.png / -2x.png    the button glyphs on themed buttons, enabled and disabled
//   art-icons-1x.png / -2x.png     the list icons in a list row, and the application icon sizes
//   art-ad-1x.png / -2x.png        the picture shown while the list is empty, on white
//   art-ad-zones-1x.png            the same with its click zones outlined
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QXmlStreamReader>
#include <cmath>
#include <iostream>
#ifdef FLENMARK_HAVE_QT_SVG
#include <QSvgRenderer>
#endif

#include "toolkit/gui_themed_button.h"
#include "toolkit/gui_themed_control.h"
#include "ui/app_art.h"

namespace {

const QString kGallery = QStringLiteral(FLENMARK_GALLERY_DIR);

constexpr art_glyph kToolbar[] = {art_glyph::add,      art_glyph::remove, art_glyph::convert,
                                  art_glyph::stop,     art_glyph::pause,  art_glyph::tutorials,
                                  art_glyph::buy_beer, art_glyph::exit};
constexpr art_glyph kBottom[] = {art_glyph::move_up,       art_glyph::move_down,
                                 art_glyph::adjust,        art_glyph::input_play,
                                 art_glyph::input_explore, art_glyph::output_play,
                                 art_glyph::output_explore};
const char* const kToolbarCaptions[] = {"Add",   "Remove",    "Convert",       "Stop",
                                        "Pause", "Tutorials", "Buy us a beer", "Exit"};
const char* const kBottomCaptions[] = {"Move Up", "Move Dn", "Adjust", "Play",
                                       "Explore", "Play",    "Explore"};

QImage Sheet(QSize size, qreal ratio, QColor color = Qt::white) {
  QImage sheet(size * ratio, QImage::Format_ARGB32_Premultiplied);
  sheet.setDevicePixelRatio(ratio);
  sheet.fill(color);
  return sheet;
}

bool Save(const QImage& image, const QString& name) {
  QDir().mkpath(kGallery);
  return image.save(kGallery + QLatin1Char('/') + name);
}

void Label(QPainter& p, int x, int y, const QString& text) {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(11);
  p.setFont(font);
  p.setPen(QColor(0x30, 0x30, 0x30));
  p.drawText(QPoint(x, y), text);
}

// The look the main window gives its buttons: style 2, rounded corners, a 13-pixel caption.
void ButtonTheme(kx_button_theme& theme) {
  theme.SetStyle(2);
  Shape_SetCorners(theme.shape, kx_corner_round);
  theme.shape.radius = 3;
  theme.font.name = "Liberation Sans";
  theme.font.height = 13;
  theme.font.quality = 1;
}

// A row of themed buttons of the given size on a tool bar, drawn into the sheet at y.
void ButtonRow(QPainter& p, qreal ratio, int y, QSize button, const art_glyph* glyphs,
               const char* const* captions, int count, bool enabled) {
  kx_themed_panel bar;
  bar.resize(10 + count * (button.width() + 10), button.height() + 20);
  kx_toolbar_theme bar_theme;
  bar_theme.SetStyle(2);
  bar.SetTheme(bar_theme);
  kx_button_theme theme;
  ButtonTheme(theme);
  for (int i = 0; i < count; ++i) {
    auto* b = new kx_themed_button(&bar);
    b->SetTheme(theme);
    b->SetCaption(QString::fromUtf8(captions[i]));
    b->SetGlyph(Art_Glyph(glyphs[i], ratio));
    b->setGeometry(10 + i * (button.width() + 10), 10, button.width(), button.height());
    b->setEnabled(enabled);
  }
  bar.render(&p, QPoint(10, y));
}

QImage GlyphSheet(qreal ratio) {
  QImage sheet = Sheet(QSize(980, 580), ratio);
  QPainter p(&sheet);
  Label(p, 12, 16, QStringLiteral("tool bar, 110 x 105, enabled and disabled"));
  ButtonRow(p, ratio, 22, QSize(110, 105), kToolbar, kToolbarCaptions, 8, true);
  ButtonRow(p, ratio, 152, QSize(110, 105), kToolbar, kToolbarCaptions, 8, false);
  Label(p, 12, 298, QStringLiteral("bottom panel, 75 x 80, enabled and disabled"));
  ButtonRow(p, ratio, 304, QSize(75, 80), kBottom, kBottomCaptions, 7, true);
  ButtonRow(p, ratio, 410, QSize(75, 80), kBottom, kBottomCaptions, 7, false);
  // the bare glyphs on white and on a dark ground, to judge their edges
  for (int i = 0; i < 15; ++i) {
    const art_glyph g = i < 8 ? kToolbar[i] : kBottom[i - 8];
    const int x = 12 + i * 60;
    p.fillRect(QRect(x - 2, 510, 52, 46), QColor(0x2B, 0x2F, 0x36));
    p.drawImage(QPoint(x, 512), Art_Glyph(g, ratio));
  }
  return sheet;
}

QImage IconSheet(qreal ratio) {
  QImage sheet = Sheet(QSize(640, 300), ratio);
  QPainter p(&sheet);
  Label(p, 12, 16, QStringLiteral("list icons 0 video, 1 audio, 2 opening"));
  const char* const rows[] = {"  holiday.mkv", "  interview.mp3", " concert.mov"};
  for (int i = 0; i < art_list_icon_count; ++i) {
    const int y = 26 + i * 22;
    if (i == 1) p.fillRect(QRect(10, y - 3, 300, 22), QColor(0xCC, 0xE8, 0xFF));
    p.drawImage(QPoint(14, y), Art_ListIcon(i, ratio));
    Label(p, 34, y + 12, QString::fromUtf8(rows[i]));
    // enlarged, to judge the shapes
    p.drawImage(QRectF(340 + i * 70, 24, 64, 64), Art_ListIcon(i, ratio));
  }
  Label(p, 12, 118, QStringLiteral("application icon 16 .. 256"));
  int x = 12;
  for (int size : art_app_icon_sizes) {
    if (size > 128) break;
    p.drawImage(QPoint(x, 128), Art_AppIcon(size, ratio));
    x += size + 12;
  }
  p.fillRect(QRect(x, 124, 136, 136), QColor(0x2B, 0x2F, 0x36));
  p.drawImage(QPoint(x + 4, 128), Art_AppIcon(128, ratio));
  return sheet;
}

QImage AdSheet(qreal ratio, bool zones) {
  QImage sheet = Sheet(art_ad_size + QSize(40, 40), ratio);
  QPainter p(&sheet);
  p.drawImage(QPoint(20, 20), Art_AdPicture(ratio));
  if (zones) {
    p.setPen(QPen(QColor(255, 0, 0, 160), 1.0));
    for (const art_ad_zone& z : art_ad_zones)
      p.drawRect(QRect(20 + z.left, 20 + z.top, z.right - z.left, z.bottom - z.top));
  }
  return sheet;
}

// Share of the pixels in a rectangle (logical pixels) that are opaque, and whether any of them
// differs from the fill of the rectangle's middle, i.e. holds a drawing.
struct zone_content {
  double opaque = 0;
  bool varied = false;
};
zone_content ContentIn(const QImage& image, QRect logical) {
  const qreal r = image.devicePixelRatio();
  const QRect px(qRound(logical.left() * r), qRound(logical.top() * r), qRound(logical.width() * r),
                 qRound(logical.height() * r));
  zone_content c;
  const QRgb first = image.pixel(px.center());
  long opaque = 0, all = 0;
  for (int y = px.top(); y <= px.bottom(); ++y)
    for (int x = px.left(); x <= px.right(); ++x) {
      const QRgb v = image.pixel(x, y);
      ++all;
      if (qAlpha(v) == 255) ++opaque;
      if (v != first) c.varied = true;
    }
  c.opaque = all ? double(opaque) / double(all) : 0;
  return c;
}

}  // namespace

TEST(UiArt, EveryPictureHasItsLogicalSizeAtEveryRatio) {
  for (qreal ratio : {1.0, 1.25, 1.5, 2.0, 3.0}) {
    SCOPED_TRACE(ratio);
    for (int i = 0; i <= static_cast<int>(art_glyph::output_explore); ++i) {
      const auto g = static_cast<art_glyph>(i);
      const QImage image = Art_Glyph(g, ratio);
      const int size = i < 8 ? 48 : 32;
      EXPECT_EQ(Art_GlyphSize(g), size);
      EXPECT_EQ(image.deviceIndependentSize(), QSizeF(size, size)) << i;
      EXPECT_EQ(image.devicePixelRatio(), ratio);
      EXPECT_EQ(image.size(), QSize(qRound(size * ratio), qRound(size * ratio)));
      // something is drawn, and the corners stay clear
      EXPECT_GT(ContentIn(image, QRect(0, 0, size, size)).opaque, 0.15) << i;
      EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << i;
    }
    for (int i = 0; i < art_list_icon_count; ++i) {
      const QImage icon = Art_ListIcon(i, ratio);
      EXPECT_EQ(icon.deviceIndependentSize(), QSizeF(16, 16));
      EXPECT_GT(ContentIn(icon, QRect(0, 0, 16, 16)).opaque, 0.1) << i;
    }
    EXPECT_EQ(Art_AdPicture(ratio).deviceIndependentSize(), QSizeF(460, 340));
    EXPECT_EQ(Art_AppIcon(32, ratio).deviceIndependentSize(), QSizeF(32, 32));
  }
  EXPECT_TRUE(Art_ListIcon(3, 1.0).isNull());
  EXPECT_TRUE(Art_ListIcon(-1, 1.0).isNull());
  EXPECT_EQ(Art_ListIcons().size(), 3u);
  const QIcon app = Art_AppIconSet();
  EXPECT_EQ(app.availableSizes().size(), static_cast<qsizetype>(art_app_icon_sizes.size()));
}

TEST(UiArt, AdPictureFillsEachClickZoneAndLeavesTheRestOpen) {
  EXPECT_GE(art_ad_size.width(), 460);
  EXPECT_GE(art_ad_size.height(), 340);
  for (qreal ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    const QImage ad = Art_AdPicture(ratio);
    for (const art_ad_zone& z : art_ad_zones) {
      SCOPED_TRACE(z.link_id);
      ASSERT_LT(z.right, art_ad_size.width());
      ASSERT_LT(z.bottom, art_ad_size.height());
      // the zone is a drawn panel or button: nearly all opaque, with text and pictures on it
      const zone_content c =
          ContentIn(ad, QRect(z.left, z.top, z.right - z.left + 1, z.bottom - z.top + 1));
      EXPECT_GT(c.opaque, 0.9);
      EXPECT_TRUE(c.varied);
    }
    // between the two panels nothing clickable is drawn
    EXPECT_LT(ContentIn(ad, QRect(0, 202, 460, 18)).opaque, 0.05);
  }
}

TEST(UiArt, ZonesAreFoundInTheirOrder) {
  struct {
    QPoint pos;
    int zone;
  } cases[] = {{{310, 32}, 0},   {{454, 59}, 0},  {{309, 32}, -1}, {{455, 59}, -1},
               {{35, 77}, 1},    {{457, 197}, 1}, {{40, 224}, 2},  {{422, 333}, 2},
               {{423, 333}, -1}, {{40, 334}, -1}, {{0, 0}, -1},    {{200, 210}, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(Art_AdZoneAt(c.pos), c.zone) << c.pos.x() << "," << c.pos.y();
  EXPECT_STREQ(art_ad_zones[0].link_id, "dl_pixvane");
  EXPECT_STREQ(art_ad_zones[1].link_id, "time_lapse");
  EXPECT_STREQ(art_ad_zones[2].link_id, "tut_video_to_gif");
}

// Mean difference per colour channel (premultiplied, 0..255) of two images of one size.
double MeanDifference(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (x.size() != y.size()) return 255;
  double sum = 0;
  for (int j = 0; j < x.height(); ++j)
    for (int i = 0; i < x.width(); ++i) {
      const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
             std::abs(qBlue(p) - qBlue(q)) + std::abs(qAlpha(p) - qAlpha(q));
    }
  return sum / (4.0 * x.width() * x.height());
}

QString ReadText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(UiArt, IconFilesExistParseAndMatchTheDrawing) {
  const QString id = QStringLiteral("org.example.flenmark");
  // The PNG sizes of the icon theme, rendered at build time from the drawing.
  for (int size : art_app_icon_sizes) {
    SCOPED_TRACE(size);
    const QImage png(QStringLiteral(FLENMARK_ICONS_DIR "/%1x%1/apps/").arg(size) + id +
                     QStringLiteral(".png"));
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.size(), QSize(size, size));
    EXPECT_LT(MeanDifference(png, Art_AppIcon(size)), 0.5);
  }
  // The SVG: well-formed, 256 units square, and drawing the same picture.
  const QString svg_path =
      QStringLiteral(FLENMARK_DATA_DIR "/icons/") + id + QStringLiteral(".svg");
  QXmlStreamReader xml(ReadText(svg_path));
  ASSERT_TRUE(xml.readNextStartElement());
  EXPECT_EQ(xml.name(), QStringLiteral("svg"));
  EXPECT_EQ(xml.attributes().value(QStringLiteral("viewBox")), QStringLiteral("0 0 256 256"));
  while (!xml.atEnd()) xml.readNext();
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
#ifdef FLENMARK_HAVE_QT_SVG
  QSvgRenderer renderer(svg_path);
  ASSERT_TRUE(renderer.isValid());
  for (int size : {48, 128}) {
    QImage from_svg(size, size, QImage::Format_ARGB32_Premultiplied);
    from_svg.fill(Qt::transparent);
    QPainter p(&from_svg);
    renderer.render(&p);
    p.end();
    EXPECT_LT(MeanDifference(from_svg, Art_AppIcon(size)), 1.5) << size;
  }
#else
  std::cout << "note: Qt SVG is missing; the SVG icon was not compared with the drawing\n";
#endif
  // The desktop entry starts the program with the files and names the icon; the metainfo
  // names the entry.
  const QString entry =
      ReadText(QStringLiteral(FLENMARK_DATA_DIR "/") + id + QStringLiteral(".desktop"));
  for (const char* line : {"Exec=flenmark %F\n", "Icon=org.example.flenmark\n",
                           "Categories=AudioVideo;Video;Audio;\n", "Type=Application\n"})
    EXPECT_TRUE(entry.contains(QString::fromUtf8(line))) << line;
  const qsizetype mime = entry.indexOf(QStringLiteral("\nMimeType="));
  ASSERT_GE(mime, 0);
  const QString types =
      entry.mid(mime + 10, entry.indexOf(QLatin1Char('\n'), mime + 1) - mime - 10);
  for (const char* type : {"video/mp4", "video/x-matroska", "video/webm", "video/x-msvideo",
                           "audio/mpeg", "audio/flac", "audio/ogg", "audio/x-wav"})
    EXPECT_TRUE(types.split(QLatin1Char(';')).contains(QString::fromUtf8(type))) << type;
  const QString meta =
      ReadText(QStringLiteral(FLENMARK_DATA_DIR "/") + id + QStringLiteral(".metainfo.xml"));
  EXPECT_TRUE(meta.contains(QStringLiteral("<id>org.example.flenmark</id>")));
  EXPECT_TRUE(meta.contains(
      QStringLiteral("<launchable type=\"desktop-id\">org.example.flenmark.desktop</launchable>")));
}

TEST(UiArtGallery, WritesEveryPictureAtBothDensities) {
  for (qreal ratio : {1.0, 2.0}) {
    const QString suffix = ratio == 1.0 ? QStringLiteral("-1x.png") : QStringLiteral("-2x.png");
    EXPECT_TRUE(Save(GlyphSheet(ratio), QStringLiteral("art-glyphs") + suffix));
    EXPECT_TRUE(Save(IconSheet(ratio), QStringLiteral("art-icons") + suffix));
    EXPECT_TRUE(Save(AdSheet(ratio, false), QStringLiteral("art-ad") + suffix));
  }
  EXPECT_TRUE(Save(AdSheet(1.0, true), QStringLiteral("art-ad-zones-1x.png")));
}
