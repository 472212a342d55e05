#pragma once
// The program's pictures, drawn in code so that they stay sharp at every pixel ratio: the tool
// bar and bottom button glyphs, the list's row icons, the application icon and the picture the
// main window shows while its list is empty. Every image carries its device pixel ratio, so a
// themed button or a painter places it by its size in logical pixels. Pictures with text (the
// advertisement picture) need a QGuiApplication for their fonts.
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <array>
#include <vector>

#include "ui/ad_zones.h"

// One glyph per button that carries a picture.
enum class art_glyph {
  // the tool bar (art_toolbar_glyph_size)
  add,
  remove,
  convert,
  stop,
  pause,
  tutorials,
  buy_beer,
  exit,
  // the bottom panel (art_bottom_glyph_size)
  move_up,
  move_down,
  adjust,
  input_play,
  input_explore,
  output_play,
  output_explore,
};

// Logical sizes: a 110 x 105 tool bar button holds the 48-pixel glyph above a 13-pixel caption,
// a 75 x 80 bottom button the 32-pixel one.
inline constexpr int art_toolbar_glyph_size = 48;
inline constexpr int art_bottom_glyph_size = 32;
inline constexpr int art_list_icon_size = 16;

// The row icons of the file list, in icon-list order.
enum art_list_icon : int { art_icon_video = 0, art_icon_audio = 1, art_icon_opening = 2 };
inline constexpr int art_list_icon_count = 3;

// The advertisement picture's logical size; its click zones are in ad_zones.h.
inline constexpr QSize art_ad_size{460, 340};

// The logical size of a glyph: art_toolbar_glyph_size or art_bottom_glyph_size.
int Art_GlyphSize(art_glyph which);
// A button glyph drawn for `ratio` device pixels per logical pixel (1 at 96 PPI, 2 at 192).
QImage Art_Glyph(art_glyph which, qreal ratio);

// A row icon (art_list_icon; another index gives a null image) at art_list_icon_size.
QImage Art_ListIcon(int index, qreal ratio);
// The same as an icon holding the 1x, 1.5x, 2x and 3x drawings.
QIcon Art_ListIconSet(int index);
// All row icons in icon-list order, for KestListView::SetImages.
std::vector<QIcon> Art_ListIcons();

// The application icon, `size` logical pixels square.
QImage Art_AppIcon(int size, qreal ratio = 1.0);
// The application icon at 16, 22, 24, 32, 48, 64, 128 and 256 pixels, for the window.
QIcon Art_AppIconSet();
// The sizes the icon theme gets as PNG files.
inline constexpr std::array<int, 8> art_app_icon_sizes{16, 22, 24, 32, 48, 64, 128, 256};

// The picture shown while the list is empty (art_ad_size logical pixels; transparent outside
// its panels).
QImage Art_AdPicture(qreal ratio);
QPixmap Art_AdPixmap(qreal ratio);
// The zone (index into art_ad_zones) under a point of the picture in logical pixels, or -1.
int Art_AdZoneAt(QPoint pos);
