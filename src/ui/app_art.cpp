/*
 * Paints all of the program's pictures at run time from vector shapes: tool bar and bottom glyphs,
 * list icons, the application icon and the picture shown when the list is empty. Each public entry
 * point makes a transparent canvas in logical units times the pixel ratio and turns on smoothing.
 * It then calls private painters that draw in fixed grid units (48, 32, 16 or 256), so one drawing
 * serves every screen scale. Body gives shaded shapes and Stroke gives symbol lines the common
 * look. The empty-list cards sit on the rectangles of art_ad_zones, the table Art_AdZoneAt
 * hit-tests, so drawing and clicking agree.
 */
#include "ui/app_art.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

namespace {

// One palette for every picture: a friendly blue as the main colour, green for what adds or
// starts, red for what removes or stops, and warm accents.
const QColor kBlue(0x2F, 0x80, 0xED);
const QColor kTeal(0x17, 0xB8, 0xA6);
const QColor kGreen(0x2E, 0xAD, 0x5B);
const QColor kRed(0xE5, 0x48, 0x4D);
const QColor kPurple(0x7B, 0x61, 0xFF);
const QColor kAmber(0xF2, 0xA9, 0x3B);
const QColor kYellow(0xF6, 0xC8, 0x4C);
const QColor kSlate(0x5B, 0x6B, 0x7A);
const QColor kInk(0x1F, 0x2D, 0x3D);
const QColor kPaper(0xFF, 0xFF, 0xFF);

QImage Canvas(QSize logical, qreal ratio) {
  // A zero or negative ratio would give an empty image, so it falls back to 1.
  if (ratio <= 0) ratio = 1.0;
  // Pixel size is logical size times ratio, rounded. A 48-unit glyph at ratio 1.5 becomes 72 by 72
  // pixels.
  QImage image(qRound(logical.width() * ratio), qRound(logical.height() * ratio),
               QImage::Format_ARGB32_Premultiplied);
  // With the ratio set on the image, the painter works in logical units, so the painters' grid
  // coordinates need no scaling.
  image.setDevicePixelRatio(ratio);
  // A new QImage holds undefined pixels, so it is cleared to transparent before any drawing.
  image.fill(Qt::transparent);
  return image;
}

void Smooth(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setRenderHint(QPainter::TextAntialiasing);
}

QColor WithAlpha(QColor c, int alpha) {
  c.setAlpha(alpha);
  return c;
}

// A filled shape in the house style: a soft shadow below, a top-to-bottom gradient of the
// colour and a darker rim of the same hue.
void Body(QPainter& p, const QPainterPath& path, const QColor& color, qreal rim = 1.0) {
  // The gradient spans the path's own bounds, so every shape runs from lighter at its top to
  // darker at its bottom, whatever its position.
  const QRectF box = path.boundingRect();
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 38));
  // The shadow is the same path moved down by the rim width, drawn first so the body covers all
  // but its lower edge.
  p.drawPath(path.translated(0, rim));
  QLinearGradient fill(box.topLeft(), box.bottomLeft());
  fill.setColorAt(0, color.lighter(118));
  fill.setColorAt(1, color.darker(106));
  p.setBrush(fill);
  p.setPen(QPen(color.darker(135), rim));
  p.drawPath(path);
  p.restore();
}

QPainterPath Disc(QPointF centre, qreal radius) {
  QPainterPath path;
  path.addEllipse(centre, radius, radius);
  return path;
}

QPainterPath RoundRect(const QRectF& r, qreal radius) {
  QPainterPath path;
  path.addRoundedRect(r, radius, radius);
  return path;
}

// White symbol strokes: round ends and joins.
QPen Stroke(qreal width, const QColor& color = kPaper) {
  // Round caps and joins keep short symbol lines looking soft at small sizes.
  return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QPainterPath Triangle(QPointF a, QPointF b, QPointF c) {
  QPainterPath path;
  path.moveTo(a);
  path.lineTo(b);
  path.lineTo(c);
  path.closeSubpath();
  return path;
}

// --- tool bar glyphs, on a 48-unit grid -----------------------------------------------------

// A sheet of paper with a folded corner and a few lines of a file list.
void Document(QPainter& p) {
  // Half-unit coordinates put the 1-wide outline on pixel centres at ratio 1, so it stays sharp.
  QPainterPath sheet;
  sheet.moveTo(9.5, 5.5);
  sheet.lineTo(27.5, 5.5);
  sheet.lineTo(35.5, 13.5);
  sheet.lineTo(35.5, 41.5);
  sheet.quadTo(35.5, 42.5, 34.5, 42.5);
  sheet.lineTo(9.5, 42.5);
  sheet.quadTo(8.5, 42.5, 8.5, 41.5);
  sheet.lineTo(8.5, 6.5);
  sheet.quadTo(8.5, 5.5, 9.5, 5.5);
  // save and restore keep this sheet's pens and brushes from leaking into the badge that callers
  // draw on top.
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 30));
  p.drawPath(sheet.translated(0, 1));
  QLinearGradient fill(0, 5, 0, 43);
  fill.setColorAt(0, QColor(0xFF, 0xFF, 0xFF));
  fill.setColorAt(1, QColor(0xE6, 0xEE, 0xF6));
  p.setBrush(fill);
  p.setPen(QPen(QColor(0x7D, 0x93, 0xA8), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(sheet);
  // the folded corner
  p.setBrush(QColor(0xD3, 0xDF, 0xEA));
  p.drawPath(Triangle(QPointF(27.5, 5.5), QPointF(27.5, 13.5), QPointF(35.5, 13.5)));
  // a film frame and two lines of text
  p.setPen(Qt::NoPen);
  p.setBrush(kBlue.lighter(120));
  p.drawRoundedRect(QRectF(13, 16, 11, 8), 1.5, 1.5);
  p.setBrush(kPaper);
  p.drawPath(Triangle(QPointF(17, 17.8), QPointF(21, 20), QPointF(17, 22.2)));
  p.setPen(Stroke(2.0, QColor(0xB4, 0xC6, 0xD8)));
  p.drawLine(QPointF(13.5, 29), QPointF(29, 29));
  p.drawLine(QPointF(13.5, 34), QPointF(23, 34));
  p.restore();
}

void GlyphAdd(QPainter& p) {
  Document(p);
  // The badge disc (centre 34, radius 10.5) overlaps the sheet's lower-right corner and reaches
  // 44.5, inside the 48 grid.
  Body(p, Disc(QPointF(34, 34), 10.5), kGreen);
  p.setPen(Stroke(3.4));
  p.drawLine(QPointF(34, 28.5), QPointF(34, 39.5));
  p.drawLine(QPointF(28.5, 34), QPointF(39.5, 34));
}

void GlyphRemove(QPainter& p) {
  Document(p);
  Body(p, Disc(QPointF(34, 34), 10.5), kRed);
  p.setPen(Stroke(3.4));
  p.drawLine(QPointF(28.5, 34), QPointF(39.5, 34));
}

// Two arrows chasing each other round a disc: one thing becomes another.
void GlyphConvert(QPainter& p) {
  // This glyph uses its own diagonal blue-to-teal fill instead of Body, so its shading is written
  // out here.
  QPainterPath disc = Disc(QPointF(24, 24), 19.5);
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 38));
  p.drawPath(disc.translated(0, 1));
  QLinearGradient fill(6, 6, 42, 42);
  fill.setColorAt(0, kBlue.lighter(115));
  fill.setColorAt(1, kTeal);
  p.setBrush(fill);
  p.setPen(QPen(QColor(0x1B, 0x6F, 0x9E), 1.0));
  p.drawPath(disc);
  p.restore();
  // A 22-wide box centred on 24 gives a ring of radius 11, the radius the arrow heads below are
  // placed on.
  const QRectF ring(13, 13, 22, 22);
  p.setPen(Stroke(3.4));
  p.setBrush(Qt::NoBrush);
  // Qt angles: 1/16 degree, counter-clockwise from three o'clock.
  p.drawArc(ring, 20 * 16, 140 * 16);
  p.drawArc(ring, 200 * 16, 140 * 16);
  p.setPen(Qt::NoPen);
  p.setBrush(kPaper);
  // arrow heads at the clockwise ends of the arcs (20 and 200 degrees)
  auto head = [&](qreal degrees) {
    // Angles are measured counter-clockwise, and screen y grows downward, so y is subtracted.
    const qreal a = degrees * M_PI / 180.0;
    const QPointF tip(24 + 11 * std::cos(a), 24 - 11 * std::sin(a));
    // the tangent pointing clockwise
    const QPointF dir(std::sin(a), std::cos(a));
    // normal points outward from the centre. The head's base runs along it, 5 units each side of
    // the arc.
    const QPointF normal(std::cos(a), -std::sin(a));
    // For 20 degrees the tip is about (34.3, 20.2) and dir about (0.34, 0.94), so the head's point
    // lands near (36.1, 24.9), clockwise past the arc's start.
    const QPointF point = tip + dir * 5.0;
    // The base sits 1 unit behind the tip, so the head overlaps the arc's round cap and leaves no
    // seam.
    p.drawPath(Triangle(point, tip + normal * 5.0 - dir * 1.0, tip - normal * 5.0 - dir * 1.0));
  };
  head(20);
  head(200);
}

QPainterPath Octagon(QPointF c, qreal r) {
  QPainterPath path;
  for (int i = 0; i < 8; ++i) {
    // Starting at 22.5 degrees and stepping 45 puts flat edges at top, bottom, left and right,
    // like a stop sign. With r 20 those edges lie about 18.5 units from the centre.
    const qreal a = (22.5 + 45.0 * i) * M_PI / 180.0;
    const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
    if (i == 0)
      path.moveTo(pt);
    else
      path.lineTo(pt);
  }
  path.closeSubpath();
  return path;
}

void GlyphStop(QPainter& p) {
  Body(p, Octagon(QPointF(24, 24), 20), kRed);
  p.setPen(QPen(WithAlpha(kPaper, 120), 1.2));
  p.setBrush(Qt::NoBrush);
  // A smaller octagon, stroked half-transparent, draws a thin inner white border.
  p.drawPath(Octagon(QPointF(24, 24), 17.2));
  p.setPen(Qt::NoPen);
  p.setBrush(kPaper);
  p.drawRoundedRect(QRectF(16.5, 16.5, 15, 15), 2.5, 2.5);
}

// An amber disc with two bars: Pause (the same bars stand for Resume's caption change).
void GlyphPause(QPainter& p) {
  QPainterPath disc;
  disc.addEllipse(QPointF(24, 24), 20, 20);
  Body(p, disc, kAmber);
  p.setPen(Qt::NoPen);
  p.setBrush(kPaper);
  p.drawRoundedRect(QRectF(16, 14.5, 6, 19), 1.8, 1.8);
  p.drawRoundedRect(QRectF(26, 14.5, 6, 19), 1.8, 1.8);
}

// A video player with a play button: the tutorials are videos.
void GlyphTutorials(QPainter& p) {
  // stand
  p.setPen(Qt::NoPen);
  p.setBrush(kSlate.lighter(130));
  p.drawPath(Triangle(QPointF(24, 34), QPointF(18, 42.5), QPointF(30, 42.5)));
  p.setBrush(kSlate);
  p.drawRoundedRect(QRectF(14, 41, 20, 3), 1.5, 1.5);
  // screen
  Body(p, RoundRect(QRectF(4.5, 6.5, 39, 29), 4), kPurple);
  p.setPen(Qt::NoPen);
  p.setBrush(WithAlpha(kPaper, 46));
  p.drawRoundedRect(QRectF(7.5, 9.5, 33, 23), 2.5, 2.5);
  p.setBrush(kPaper);
  QPainterPath play = Triangle(QPointF(20.5, 13.5), QPointF(30, 19.5), QPointF(20.5, 25.5));
  p.setPen(Stroke(1.8));
  p.drawPath(play);
  // a progress line along the bottom of the screen
  p.setPen(Stroke(1.6, WithAlpha(kPaper, 110)));
  p.drawLine(QPointF(10, 30), QPointF(38, 30));
  p.setPen(Stroke(1.6, kAmber.lighter(110)));
  p.drawLine(QPointF(10, 30), QPointF(21, 30));
}

// A mug of beer with a crown of foam.
void GlyphBuyBeer(QPainter& p) {
  const QColor beer(0xF5, 0xB0, 0x2E);
  // handle
  p.setBrush(Qt::NoBrush);
  p.setPen(Stroke(6.0, beer.darker(135)));
  p.drawRoundedRect(QRectF(30, 20, 9.5, 14), 4.5, 4.5);
  p.setPen(Stroke(3.6, QColor(0xFF, 0xE3, 0xA6)));
  p.drawRoundedRect(QRectF(30, 20, 9.5, 14), 4.5, 4.5);
  // glass
  QPainterPath glass;
  glass.moveTo(8.5, 14);
  glass.lineTo(33.5, 14);
  glass.lineTo(32.5, 40);
  glass.quadTo(32.4, 43.5, 29, 43.5);
  glass.lineTo(13, 43.5);
  glass.quadTo(9.6, 43.5, 9.5, 40);
  glass.closeSubpath();
  Body(p, glass, beer);
  // light on the glass and rising bubbles
  p.setPen(Stroke(2.2, WithAlpha(kPaper, 130)));
  p.drawLine(QPointF(13.5, 21), QPointF(14, 38));
  p.setPen(QPen(WithAlpha(kPaper, 170), 1.0));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(22, 36), 1.6, 1.6);
  p.drawEllipse(QPointF(26, 29), 1.3, 1.3);
  p.drawEllipse(QPointF(20.5, 26), 1.0, 1.0);
  // foam
  QPainterPath foam;
  foam.addEllipse(QPointF(12, 13), 5.5, 5.0);
  foam.addEllipse(QPointF(19, 9.5), 6.5, 6.0);
  foam.addEllipse(QPointF(26.5, 10.5), 6.0, 5.5);
  foam.addEllipse(QPointF(31.5, 14), 4.0, 4.0);
  foam.addRect(QRectF(8, 13, 27.5, 5));
  foam.setFillRule(Qt::WindingFill);
  foam = foam.simplified();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 30));
  p.drawPath(foam.translated(0, 1));
  p.setBrush(QColor(0xFF, 0xFD, 0xF6));
  p.setPen(QPen(QColor(0xD9, 0xC9, 0xA8), 1.0));
  p.drawPath(foam);
  p.setPen(Qt::NoPen);
  p.setBrush(WithAlpha(QColor(0xF0, 0xDE, 0xB8), 200));
  p.drawEllipse(QPointF(22, 15), 2.5, 1.6);
}

// An open door with an arrow leaving through it.
void GlyphExit(QPainter& p) {
  // frame
  p.setPen(Stroke(3.0, kSlate));
  p.setBrush(QColor(0xE9, 0xEF, 0xF5));
  p.drawRoundedRect(QRectF(7.5, 6.5, 22, 35), 2.5, 2.5);
  // the door, swung open toward the viewer
  QPainterPath door;
  door.moveTo(7.5, 6.5);
  door.lineTo(20, 10.5);
  door.lineTo(20, 45);
  door.lineTo(7.5, 41.5);
  door.closeSubpath();
  Body(p, door, QColor(0x4A, 0x90, 0xD9));
  p.setPen(Qt::NoPen);
  p.setBrush(kPaper);
  p.drawEllipse(QPointF(17, 27), 1.4, 1.4);
  // arrow out
  p.setPen(Stroke(6.0, QColor(0, 0, 0, 30)));
  p.drawLine(QPointF(25, 25), QPointF(38, 25));
  p.setPen(Stroke(4.2, kRed));
  p.drawLine(QPointF(25, 24), QPointF(38, 24));
  p.setPen(Stroke(4.2, kRed));
  p.drawLine(QPointF(33, 18), QPointF(40, 24));
  p.drawLine(QPointF(33, 30), QPointF(40, 24));
}

// --- bottom glyphs, on a 32-unit grid -------------------------------------------------------

void GlyphMove(QPainter& p, bool up) {
  Body(p, Disc(QPointF(16, 16), 13), kBlue);
  p.setPen(Stroke(3.2));
  // The down arrow mirrors the up arrow about y 16: tip 8.5 becomes 23.5, and wings 6.5 units
  // behind the tip (15) become 17.
  const qreal tip = up ? 8.5 : 23.5;
  const qreal tail = up ? 23.5 : 8.5;
  const qreal wing = up ? 15.0 : 17.0;
  p.drawLine(QPointF(16, tail), QPointF(16, tip));
  p.drawLine(QPointF(9.5, wing), QPointF(16, tip));
  p.drawLine(QPointF(22.5, wing), QPointF(16, tip));
}

void GlyphAdjust(QPainter& p) {
  // a small mixing desk: three tracks with their knobs
  Body(p, RoundRect(QRectF(2.5, 3.5, 27, 25), 5), QColor(0xEE, 0xF3, 0xF8));
  // Each track's coloured segment runs from 7 to its knob, showing how far that slider is set. A
  // knob at x 20 sits about 72 percent along the 7 to 25 track.
  const QColor knobs[3] = {kAmber, kTeal, kPurple};
  const qreal ys[3] = {10, 16, 22};
  const qreal xs[3] = {20, 11, 23};
  for (int i = 0; i < 3; ++i) {
    p.setPen(Stroke(2.2, QColor(0xA9, 0xB7, 0xC4)));
    p.drawLine(QPointF(7, ys[i]), QPointF(25, ys[i]));
    p.setPen(Stroke(2.2, knobs[i].darker(110)));
    p.drawLine(QPointF(7, ys[i]), QPointF(xs[i], ys[i]));
    p.setPen(QPen(knobs[i].darker(135), 1.0));
    p.setBrush(kPaper);
    p.drawEllipse(QPointF(xs[i], ys[i]), 3.2, 3.2);
    p.setPen(Qt::NoPen);
    p.setBrush(knobs[i]);
    p.drawEllipse(QPointF(xs[i], ys[i]), 1.6, 1.6);
  }
}

void GlyphPlay(QPainter& p, const QColor& color) {
  Body(p, Disc(QPointF(16, 16), 13), color);
  p.setPen(Stroke(1.6));
  p.setBrush(kPaper);
  p.drawPath(Triangle(QPointF(12.8, 9.8), QPointF(22.5, 16), QPointF(12.8, 22.2)));
}

void GlyphExplore(QPainter& p, const QColor& lens) {
  // folder
  QPainterPath back;
  back.moveTo(3, 7.5);
  back.quadTo(3, 5.5, 5, 5.5);
  back.lineTo(11.5, 5.5);
  back.lineTo(14, 8.5);
  back.lineTo(25, 8.5);
  back.quadTo(27, 8.5, 27, 10.5);
  back.lineTo(27, 24.5);
  back.lineTo(3, 24.5);
  back.closeSubpath();
  Body(p, back, QColor(0xE0, 0xA8, 0x2E));
  QPainterPath front;
  front.moveTo(3, 12.5);
  front.lineTo(27, 12.5);
  front.lineTo(27, 24);
  front.quadTo(27, 25.5, 25.5, 25.5);
  front.lineTo(4.5, 25.5);
  front.quadTo(3, 25.5, 3, 24);
  front.closeSubpath();
  Body(p, front, kYellow);
  // magnifier
  p.setPen(Stroke(3.6, kSlate.darker(120)));
  p.drawLine(QPointF(25.5, 25.5), QPointF(29.5, 29.5));
  p.setPen(QPen(kSlate.darker(120), 2.0));
  // The gradient centre sits up-left of the lens centre (21.5, 20.5), so the glass looks lit from
  // the upper left.
  QRadialGradient glass(QPointF(20.5, 19.5), 6.5);
  glass.setColorAt(0, kPaper);
  glass.setColorAt(1, lens.lighter(150));
  p.setBrush(glass);
  p.drawEllipse(QPointF(21.5, 20.5), 5.2, 5.2);
  p.setPen(Stroke(1.3, lens));
  p.setBrush(Qt::NoBrush);
  // The glint covers 100 to 180 degrees, the lens's upper-left quarter, in the colour that tells
  // input from output.
  p.drawArc(QRectF(18.3, 17.3, 6.4, 6.4), 100 * 16, 80 * 16);
}

// --- list icons, on a 16-unit grid ----------------------------------------------------------

void IconVideo(QPainter& p) {
  // a piece of film: dark strip, sprocket holes, a bright frame; on whole pixels, so that it
  // stays crisp at 16 pixels
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x2C, 0x3E, 0x55));
  p.drawRoundedRect(QRectF(1, 2, 14, 12), 1.5, 1.5);
  p.setBrush(kPaper);
  // Holes at y 3, 7 and 11 on whole pixels, two wide, fill exact pixels at 16 pixels and so stay
  // crisp.
  for (int y : {3, 7, 11}) {
    p.drawRect(QRectF(2, y, 2, 2));
    p.drawRect(QRectF(12, y, 2, 2));
  }
  QLinearGradient frame(0, 3, 0, 13);
  frame.setColorAt(0, kBlue.lighter(135));
  frame.setColorAt(1, kBlue);
  p.setBrush(frame);
  p.drawRect(QRectF(5, 3, 6, 10));
  p.setBrush(kPaper);
  p.drawPath(Triangle(QPointF(7, 5.5), QPointF(10, 8), QPointF(7, 10.5)));
}

void IconAudio(QPainter& p) {
  // two beamed eighth notes
  const QColor ink = kPurple.darker(115);
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  QPainterPath beam;
  beam.moveTo(5.6, 3.6);
  beam.lineTo(13.6, 1.6);
  beam.lineTo(13.6, 4.2);
  beam.lineTo(5.6, 6.2);
  beam.closeSubpath();
  p.drawPath(beam);
  p.setPen(QPen(ink, 1.4));
  p.drawLine(QPointF(6.3, 4.5), QPointF(6.3, 12.2));
  p.drawLine(QPointF(12.9, 2.8), QPointF(12.9, 10.6));
  p.setPen(Qt::NoPen);
  p.save();
  // Each note head is an ellipse drawn at the origin of a translated, rotated painter. save and
  // restore undo the transform before the next head.
  p.translate(4.4, 12.6);
  p.rotate(-20);
  p.drawEllipse(QPointF(0, 0), 2.6, 1.9);
  p.restore();
  p.save();
  p.translate(11.0, 11.0);
  p.rotate(-20);
  p.drawEllipse(QPointF(0, 0), 2.6, 1.9);
  p.restore();
}

void IconOpening(QPainter& p) {
  // an hourglass, half run through
  const QColor wood(0x8A, 0x5A, 0x1C);
  p.setPen(Qt::NoPen);
  QPainterPath glass;
  glass.moveTo(4, 2.5);
  glass.lineTo(12, 2.5);
  // The cubic curves pinch the glass to a 2-wide neck at y 8 between the two bulbs.
  glass.cubicTo(12, 6.5, 9, 7, 9, 8);
  glass.cubicTo(9, 9, 12, 9.5, 12, 13.5);
  glass.lineTo(4, 13.5);
  glass.cubicTo(4, 9.5, 7, 9, 7, 8);
  glass.cubicTo(7, 7, 4, 6.5, 4, 2.5);
  glass.closeSubpath();
  p.setBrush(QColor(0xE8, 0xF2, 0xFB));
  p.setPen(QPen(QColor(0x7D, 0x93, 0xA8), 0.9));
  p.drawPath(glass);
  p.setPen(Qt::NoPen);
  p.setBrush(kAmber);
  // The upper sand narrows toward the neck and the lower sand forms a pile. The thin bar from 7.4
  // to 11.4 is the falling stream joining them.
  p.drawPath(Triangle(QPointF(5.6, 5), QPointF(10.4, 5), QPointF(8, 7.6)));
  p.drawPath(Triangle(QPointF(8, 10), QPointF(11.2, 12.9), QPointF(4.8, 12.9)));
  p.drawRect(QRectF(7.6, 7.4, 0.8, 4));
  p.setBrush(wood);
  p.drawRoundedRect(QRectF(2.5, 1, 11, 2), 0.8, 0.8);
  p.drawRoundedRect(QRectF(2.5, 13, 11, 2), 0.8, 0.8);
}

// --- application icon, on a 256-unit grid ---------------------------------------------------
// data/icons/org.example.flenmark.svg draws the same shapes: keep the two in step.

void AppIconShapes(QPainter& p, int size) {
  // The tile leaves an 8-unit margin on every side of the 256 grid, so rim and corners are not
  // clipped at any size.
  const QRectF tile(8, 8, 240, 240);
  QLinearGradient fill(tile.topLeft(), tile.bottomRight());
  fill.setColorAt(0, QColor(0x3D, 0x8B, 0xFD));
  fill.setColorAt(1, QColor(0x17, 0xC3, 0xB2));
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(tile, 56, 56);
  // a soft light across the upper half
  QLinearGradient light(0, 8, 0, 140);
  light.setColorAt(0, QColor(255, 255, 255, 56));
  light.setColorAt(1, QColor(255, 255, 255, 0));
  p.setBrush(light);
  p.drawRoundedRect(tile, 56, 56);
  // a play triangle that turns into sound waves
  QPainterPath play;
  play.moveTo(72, 76);
  play.lineTo(72, 180);
  play.lineTo(156, 128);
  play.closeSubpath();
  p.setBrush(kPaper);
  // Stroking the filled triangle with a 24-wide round pen rounds its corners and grows it by 12
  // units on every side.
  p.setPen(QPen(kPaper, 24, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(play);
  // size is in device pixels. Art_AppIcon passes logical size times ratio, so a 16 icon at ratio
  // 1.5 (24 pixels) takes the single-wave branch.
  const bool small = size < 28;
  // thicker waves where a pixel is a tenth of the picture
  p.setBrush(Qt::NoBrush);
  // Each wave is a 90-degree arc centred at (146, 128), from 45 degrees clockwise to -45 degrees,
  // so it opens to the right of the triangle's tip.
  auto wave = [&](qreal radius, qreal width) {
    const QPointF c(146, 128);
    QPainterPath arc;
    const QRectF box(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
    arc.arcMoveTo(box, 45);
    arc.arcTo(box, 45, -90);
    p.setPen(QPen(kPaper, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(arc);
  };
  // Below 28 pixels one thick wave (radius 62, width 26) replaces two thinner ones that would blur
  // together.
  if (small) {
    wave(62, 26);
  } else {
    wave(46, 18);
    wave(78, 18);
  }
}

// --- the advertisement picture --------------------------------------------------------------

QFont Font(int pixels, bool bold = false) {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(pixels);
  font.setBold(bold);
  // Unhinted outlines keep text advances close to proportional across pixel ratios, so the
  // measured layouts below keep their proportions.
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

void Text(QPainter& p, qreal x, qreal baseline, const QString& text, const QFont& font,
          const QColor& color) {
  p.setFont(font);
  p.setPen(color);
  p.drawText(QPointF(x, baseline), text);
}

// A card: a rounded panel filling a click zone, with a shadow and a light gradient.
void Card(QPainter& p, const art_ad_zone& z, const QColor& top, const QColor& bottom,
          const QColor& border) {
  // The rectangle spans from left to right and top to bottom, offset half a unit, so the 1-wide
  // border falls on pixel centres along the zone's edges.
  const QRectF r(z.left + 0.5, z.top + 0.5, z.right - z.left, z.bottom - z.top);
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x1F, 0x2D, 0x3D, 22));
  // The shadow is a copy moved 2 units down and drawn first, so only its lower edge shows beneath
  // the card.
  p.drawRoundedRect(r.translated(0, 2), 12, 12);
  QLinearGradient fill(r.topLeft(), r.bottomLeft());
  fill.setColorAt(0, top);
  fill.setColorAt(1, bottom);
  p.setBrush(fill);
  p.setPen(QPen(border, 1.0));
  p.drawRoundedRect(r, 12, 12);
  p.restore();
}

// "Download" link button of the companion photo app.
void AdDownload(QPainter& p) {
  const art_ad_zone& z = art_ad_zones[0];
  // The caption's baseline is 9 units above the zone, so it sits just over the button, outside the
  // clickable area.
  Text(p, z.left + 4, z.top - 9, QStringLiteral("Free photo companion"), Font(11), kSlate);
  const QRectF r(z.left + 0.5, z.top + 0.5, z.right - z.left, z.bottom - z.top);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x2F, 0x80, 0xED, 40));
  // A corner radius of half the height makes the button a pill. The zone is 27 high, so the radius
  // is 13.5.
  p.drawRoundedRect(r.translated(0, 1.5), r.height() / 2, r.height() / 2);
  QLinearGradient fill(r.topLeft(), r.bottomLeft());
  fill.setColorAt(0, QColor(0xF4, 0xF9, 0xFF));
  fill.setColorAt(1, QColor(0xE2, 0xEF, 0xFF));
  p.setBrush(fill);
  p.setPen(QPen(kBlue, 1.2));
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  // a download arrow into a tray, then the name, centred together in the button
  const QFont font = Font(13, true);
  const QString name = QStringLiteral("Get Pixvane");
  // The group is the 14-wide tray, a 9-unit gap and the text advance, measured so arrow and name
  // are centred together.
  const qreal group = 14 + 9 + QFontMetricsF(font).horizontalAdvance(name);
  // cx is the tray's centre, 7 units in from the group's left edge. The text at cx + 16 then
  // starts 23 units in, just after tray and gap.
  const qreal cx = r.center().x() - group / 2 + 7, cy = r.center().y();
  p.setPen(Stroke(2.0, kBlue));
  p.drawLine(QPointF(cx, cy - 7), QPointF(cx, cy + 2));
  p.drawLine(QPointF(cx - 4, cy - 2), QPointF(cx, cy + 2));
  p.drawLine(QPointF(cx + 4, cy - 2), QPointF(cx, cy + 2));
  p.drawPolyline(QPolygonF(QList<QPointF>{QPointF(cx - 6.5, cy + 3), QPointF(cx - 6.5, cy + 6.5),
                                          QPointF(cx + 6.5, cy + 6.5), QPointF(cx + 6.5, cy + 3)}));
  // Putting the baseline half a cap height below the centre centres the capitals vertically in the
  // pill.
  Text(p, cx + 16, cy + QFontMetricsF(font).capHeight() / 2, name, font, kBlue.darker(118));
}

// A small sky over hills with the sun drawn at several moments of its path: a time-lapse.
void AdTimeLapseScene(QPainter& p, const QRectF& r) {
  p.save();
  QPainterPath frame = RoundRect(r, 8);
  // The clip keeps sky, sun and hills inside the rounded frame. restore below removes it before
  // the outline and badge are drawn.
  p.setClipPath(frame);
  QLinearGradient sky(r.topLeft(), r.topRight());
  sky.setColorAt(0, QColor(0xFF, 0xC9, 0x8B));
  sky.setColorAt(0.45, QColor(0x8E, 0xC5, 0xFF));
  sky.setColorAt(1, QColor(0x2B, 0x3F, 0x86));
  p.fillRect(r, sky);
  // the sun's path across the day, faint early and bright late, then the moon and stars
  const QPointF c(r.left() + r.width() * 0.42, r.bottom() - 16);
  const qreal rx = r.width() * 0.36, ry = r.height() * 0.62;
  for (int i = 0; i < 6; ++i) {
    // The angle falls from 0.90 pi (162 degrees) by 0.105 pi per step to 67.5 degrees at i 5,
    // moving the sun from low left up toward the right.
    const qreal a = M_PI * (0.90 - i * 0.105);
    const QPointF pos(c.x() + rx * std::cos(a), c.y() - ry * std::sin(a));
    p.setPen(Qt::NoPen);
    // Opacity rises by 33 per step, from 90 to exactly 255 at i 5, so the latest sun is fully
    // opaque.
    p.setBrush(QColor(0xFF, 0xD8 + i * 4, 0x5C + i * 6, 90 + i * 33));
    p.drawEllipse(pos, 5.5, 5.5);
  }
  const QPointF moon(r.right() - 26, r.top() + 20);
  p.setBrush(QColor(0xF4, 0xF6, 0xFF));
  // The crescent is a disc minus a slightly smaller disc offset up and right.
  p.drawPath(Disc(moon, 7).subtracted(Disc(moon + QPointF(3.5, -2.5), 6)));
  p.setBrush(QColor(255, 255, 255, 210));
  p.drawEllipse(QPointF(r.right() - 10, r.top() + 10), 1.2, 1.2);
  p.drawEllipse(QPointF(r.right() - 40, r.top() + 12), 0.9, 0.9);
  p.drawEllipse(QPointF(r.right() - 14, r.top() + 38), 0.9, 0.9);
  // hills
  QPainterPath hills;
  hills.moveTo(r.left(), r.bottom() - 22);
  hills.cubicTo(r.left() + 30, r.bottom() - 40, r.left() + 55, r.bottom() - 18, r.left() + 80,
                r.bottom() - 28);
  hills.cubicTo(r.left() + 105, r.bottom() - 38, r.left() + 125, r.bottom() - 24, r.right(),
                r.bottom() - 30);
  hills.lineTo(r.bottomRight());
  hills.lineTo(r.bottomLeft());
  hills.closeSubpath();
  QLinearGradient green(0, r.bottom() - 40, 0, r.bottom());
  green.setColorAt(0, QColor(0x3F, 0x8F, 0x5A));
  green.setColorAt(1, QColor(0x1E, 0x5A, 0x3C));
  p.setBrush(green);
  p.drawPath(hills);
  p.restore();
  p.setPen(QPen(QColor(0x1F, 0x2D, 0x3D, 60), 1.0));
  p.setBrush(Qt::NoBrush);
  p.drawPath(frame);
  // a stopwatch badge in the corner
  const QPointF w(r.right() - 12, r.bottom() - 12);
  Body(p, Disc(w, 11), kAmber);
  p.setPen(Stroke(2.0, kAmber.darker(140)));
  p.drawLine(w + QPointF(0, -11), w + QPointF(0, -14));
  p.setPen(Stroke(1.8));
  p.drawLine(w, w + QPointF(0, -6.5));
  p.drawLine(w, w + QPointF(4.5, 2.5));
}

void AdTimeLapse(QPainter& p) {
  const art_ad_zone& z = art_ad_zones[1];
  Card(p, z, QColor(0xF2, 0xF8, 0xFF), QColor(0xDD, 0xEC, 0xFD), QColor(0xB9, 0xD4, 0xF2));
  // The scene starts on a half unit and is 94 high, ending at 184.5 inside the zone's bottom of
  // 197. The text column at left + 176 begins just right of it.
  AdTimeLapseScene(p, QRectF(z.left + 13.5, z.top + 13.5, 146, 94));
  const qreal x = z.left + 176;
  Text(p, x, z.top + 31, QStringLiteral("Time-lapse made easy"), Font(18, true), kInk);
  Text(p, x, z.top + 54, QStringLiteral("Speed a long recording up into a"), Font(13), kSlate);
  Text(p, x, z.top + 71, QStringLiteral("smooth time-lapse video in minutes."), Font(13), kSlate);
  Text(p, x, z.top + 100, QStringLiteral("See how it works  \u203A"), Font(13, true), kBlue);
}

// A film frame, an arrow and a "GIF" badge.
void AdGifScene(QPainter& p, const QRectF& r) {
  // film frame
  const QRectF film(r.left(), r.top() + 10, 62, 52);
  Body(p, RoundRect(film, 5), QColor(0x34, 0x47, 0x5E));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 220));
  // Five sprocket holes, 11.5 apart, along top and bottom. The last starts at 51 and ends at 57,
  // inside the 62-wide frame.
  for (int i = 0; i < 5; ++i) {
    p.drawRoundedRect(QRectF(film.left() + 5 + i * 11.5, film.top() + 3.5, 6, 4), 1, 1);
    p.drawRoundedRect(QRectF(film.left() + 5 + i * 11.5, film.bottom() - 7.5, 6, 4), 1, 1);
  }
  // The picture is inset 11 units top and bottom to clear the sprocket holes, and 5 at the sides.
  const QRectF pic(film.left() + 5, film.top() + 11, film.width() - 10, film.height() - 22);
  QLinearGradient sky(pic.topLeft(), pic.bottomLeft());
  sky.setColorAt(0, QColor(0x8E, 0xC5, 0xFF));
  sky.setColorAt(1, QColor(0xD6, 0xEC, 0xFF));
  p.setBrush(sky);
  p.drawRect(pic);
  p.setBrush(QColor(0x3F, 0x8F, 0x5A));
  p.drawPath(Triangle(pic.bottomLeft(), QPointF(pic.left() + 18, pic.top() + 12),
                      QPointF(pic.left() + 34, pic.bottom())));
  p.setBrush(QColor(0x2E, 0x7A, 0x4B));
  p.drawPath(Triangle(QPointF(pic.left() + 20, pic.bottom()),
                      QPointF(pic.left() + 36, pic.top() + 16), pic.bottomRight()));
  p.setBrush(QColor(0xFF, 0xD4, 0x4D));
  p.drawEllipse(QPointF(pic.right() - 9, pic.top() + 8), 4, 4);
  // arrow
  p.setPen(Stroke(3.0, kAmber.darker(115)));
  const qreal ay = film.center().y();
  p.drawLine(QPointF(film.right() + 8, ay), QPointF(film.right() + 22, ay));
  p.drawLine(QPointF(film.right() + 17, ay - 5), QPointF(film.right() + 22, ay));
  p.drawLine(QPointF(film.right() + 17, ay + 5), QPointF(film.right() + 22, ay));
  // GIF badge, with two frames stacked behind it for the animation
  const QRectF badge(film.right() + 30, film.top() + 6, 40, 40);
  p.setPen(Qt::NoPen);
  p.setBrush(WithAlpha(kPurple, 60));
  // Two faded copies, moved up and right, are drawn behind the badge so it looks like a stack of
  // animation frames.
  p.drawRoundedRect(badge.translated(6, -6), 8, 8);
  p.setBrush(WithAlpha(kPurple, 120));
  p.drawRoundedRect(badge.translated(3, -3), 8, 8);
  Body(p, RoundRect(badge, 8), kPurple);
  p.setFont(Font(15, true));
  p.setPen(kPaper);
  p.drawText(badge, Qt::AlignCenter, QStringLiteral("GIF"));
}

void AdVideoToGif(QPainter& p) {
  const art_ad_zone& z = art_ad_zones[2];
  Card(p, z, QColor(0xFF, 0xF8, 0xEC), QColor(0xFF, 0xEA, 0xCB), QColor(0xF1, 0xCF, 0x98));
  AdGifScene(p, QRectF(z.left + 14, z.top + 18, 142, 72));
  const qreal x = z.left + 170;
  // a small "tutorial" tag
  const QFont tag = Font(10, true);
  const QString tag_text = QStringLiteral("TUTORIAL");
  // The tag's width follows the measured text: the pill starts 1 unit left of x and is 12 wider
  // than the text, which starts at x + 5.
  const qreal tw = QFontMetricsF(tag).horizontalAdvance(tag_text);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xE0, 0x7B, 0x00, 40));
  p.drawRoundedRect(QRectF(x - 1, z.top + 10, tw + 12, 16), 8, 8);
  Text(p, x + 5, z.top + 22, tag_text, tag, QColor(0xB8, 0x5F, 0x00));
  Text(p, x, z.top + 45, QStringLiteral("From video to GIF"), Font(18, true), kInk);
  Text(p, x, z.top + 65, QStringLiteral("Cut the best moment of a clip"), Font(13), kSlate);
  Text(p, x, z.top + 81, QStringLiteral("and share it as a looping GIF."), Font(13), kSlate);
  // a play mark before the link text
  const qreal ly = z.top + 97;
  // A thinner rim (0.8) makes this small disc's shadow and outline lighter than the default.
  Body(p, Disc(QPointF(x + 6, ly), 6), kBlue, 0.8);
  p.setPen(Qt::NoPen);
  p.setBrush(kPaper);
  p.drawPath(Triangle(QPointF(x + 4.2, ly - 3), QPointF(x + 9, ly), QPointF(x + 4.2, ly + 3)));
  Text(p, x + 17, ly + 4.5, QStringLiteral("Watch the tutorial"), Font(13, true), kBlue);
}

void AdHeader(QPainter& p) {
  // the app's own mark and an invitation to fill the list
  p.save();
  p.translate(16, 20);
  // The 256-unit icon is shrunk to 40 logical units at (16, 20), next to the heading.
  p.scale(40.0 / 256.0, 40.0 / 256.0);
  // The fixed 40 ignores the pixel ratio, so the header always shows the two-wave form.
  AppIconShapes(p, 40);
  p.restore();
  Text(p, 66, 37, QStringLiteral("Drop your files here"), Font(19, true), kInk);
  Text(p, 66, 56, QStringLiteral("Video or audio, as many as you like"), Font(12), kSlate);
}

}  // namespace

int Art_GlyphSize(art_glyph which) {
  // The size depends on enum order: every value before move_up is a tool bar glyph, move_up and
  // every later one a bottom glyph.
  return which < art_glyph::move_up ? art_toolbar_glyph_size : art_bottom_glyph_size;
}

QImage Art_Glyph(art_glyph which, qreal ratio) {
  const int size = Art_GlyphSize(which);
  // The glyph painters draw on fixed grids, so the canvas size from Art_GlyphSize must match the
  // grid of the chosen glyph.
  QImage image = Canvas(QSize(size, size), ratio);
  QPainter p(&image);
  Smooth(p);
  switch (which) {
    case art_glyph::add:
      GlyphAdd(p);
      break;
    case art_glyph::remove:
      GlyphRemove(p);
      break;
    case art_glyph::convert:
      GlyphConvert(p);
      break;
    case art_glyph::stop:
      GlyphStop(p);
      break;
    case art_glyph::pause:
      GlyphPause(p);
      break;
    case art_glyph::tutorials:
      GlyphTutorials(p);
      break;
    case art_glyph::buy_beer:
      GlyphBuyBeer(p);
      break;
    case art_glyph::exit:
      GlyphExit(p);
      break;
    case art_glyph::move_up:
      GlyphMove(p, true);
      break;
    case art_glyph::move_down:
      GlyphMove(p, false);
      break;
    case art_glyph::adjust:
      GlyphAdjust(p);
      break;
    case art_glyph::input_play:
      GlyphPlay(p, kBlue);
      break;
    case art_glyph::output_play:
      GlyphPlay(p, kGreen);
      break;
    case art_glyph::input_explore:
      GlyphExplore(p, kBlue);
      break;
    case art_glyph::output_explore:
      GlyphExplore(p, kGreen);
      break;
  }
  return image;
}

QImage Art_ListIcon(int index, qreal ratio) {
  // An index outside 0 to art_list_icon_count - 1 gives a null image, not a drawing.
  if (index < 0 || index >= art_list_icon_count) return {};
  QImage image = Canvas(QSize(art_list_icon_size, art_list_icon_size), ratio);
  QPainter p(&image);
  Smooth(p);
  switch (index) {
    case art_icon_video:
      IconVideo(p);
      break;
    case art_icon_audio:
      IconAudio(p);
      break;
    // Any other valid index draws the hourglass.
    default:
      IconOpening(p);
      break;
  }
  return image;
}

QIcon Art_ListIconSet(int index) {
  QIcon icon;
  if (index < 0 || index >= art_list_icon_count) return icon;
  // A pixmap for each of four ratios, each keeping its image's pixel ratio, lets the icon supply a
  // matching rendering on scaled screens.
  for (qreal ratio : {1.0, 1.5, 2.0, 3.0})
    icon.addPixmap(QPixmap::fromImage(Art_ListIcon(index, ratio)));
  return icon;
}

std::vector<QIcon> Art_ListIcons() {
  std::vector<QIcon> icons;
  // The vector's position equals the list-icon index, so it can be indexed with the same art_icon_
  // values.
  for (int i = 0; i < art_list_icon_count; ++i) icons.push_back(Art_ListIconSet(i));
  return icons;
}

QImage Art_AppIcon(int size, qreal ratio) {
  // A zero or negative size gives a null image, not a canvas.
  if (size <= 0) return {};
  QImage image = Canvas(QSize(size, size), ratio);
  QPainter p(&image);
  Smooth(p);
  // Scaling by size/256 maps the 256-unit drawing onto the logical size, and the canvas ratio adds
  // the device scaling on top.
  p.scale(size / 256.0, size / 256.0);
  AppIconShapes(p, qRound(size * ratio));
  return image;
}

QIcon Art_AppIconSet() {
  QIcon icon;
  // Each size uses the ratio's default, giving one rendering per entry of art_app_icon_sizes.
  for (int size : art_app_icon_sizes) icon.addPixmap(QPixmap::fromImage(Art_AppIcon(size)));
  return icon;
}

QImage Art_AdPicture(qreal ratio) {
  QImage image = Canvas(art_ad_size, ratio);
  QPainter p(&image);
  Smooth(p);
  // The parts occupy separate regions, so their order only matters where shadows reach. Each card
  // takes its rectangle from art_ad_zones.
  AdHeader(p);
  AdDownload(p);
  AdTimeLapse(p);
  AdVideoToGif(p);
  return image;
}

QPixmap Art_AdPixmap(qreal ratio) {
  return QPixmap::fromImage(Art_AdPicture(ratio));
}

int Art_AdZoneAt(QPoint pos) {
  // pos is in the picture's logical units relative to its top-left, the units the zones are
  // defined in. Zones are tested in table order, and -1 means no zone.
  return AdZone_IndexAt(pos.x(), pos.y());
}
