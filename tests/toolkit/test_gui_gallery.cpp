// Every themed control in every state and style, at 96 and at 192 pixels per inch: each
// caption and message text fits inside its control (measured with its font) and each message
// dialog fits a 1024 x 600 work area; a failure names the control. The pictures go to
// <build>/gallery for people to look at:
//   buttons-1x.png / -2x.png   the five button styles: plain, hot, pressed, disabled, toggled
//                              down, split (hot and pressed drop-down), flat, caption only,
//                              and the picture layouts
//   panels-1x.png / -2x.png    panels and tool bars in the five styles
//   progress-1x.png / -2x.png  the progress bar at several positions
//   messages-1x.png / -2x.png  the message dialog: the six kinds, with and without the "Don't
//                              show this message again" panel, a countdown caption, a long
//                              wrapped text, a long path broken inside, and the six icons
//                              alone
//   balloon-1x.png / -2x.png   the information balloon inside a control: where the main window
//                              puts it, centred, a long wrapped text, the plain look, and
//                              a long path broken inside
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "gallery_check.h"
#include "toolkit/gui_hint_window.h"
#include "toolkit/gui_msg_form.h"
#include "toolkit/gui_themed_button.h"
#include "toolkit/gui_themed_control.h"
#include "toolkit/gui_themed_progress.h"
#include "toolkit/gui_utils.h"

namespace {

// Folder the pictures go to, fixed at build time by a macro; Save creates it on first use, so it
// need not exist beforehand.
const QString kGallery = QStringLiteral(FLENMARK_GALLERY_DIR);

// A 32-pixel picture: a blue disc with a white play triangle, drawn at the given ratio.
QImage Glyph(qreal ratio) {
  // The image has 32 × ratio physical pixels, for example 64 × 64 at ratio 2.0. Setting the device
  // pixel ratio lets the painter keep working in 32-unit logical coordinates, so the disc and
  // triangle below are drawn sharp at both ratios with the same numbers.
  QImage image(QSize(32, 32) * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  // A transparent background, so only the disc covers whatever the button paints behind its
  // picture.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x1D, 0x5F, 0xA8), 1.0));
  p.setBrush(QColor(0x3A, 0x8E, 0xE6));
  p.drawEllipse(QRectF(2.5, 2.5, 27, 27));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawPolygon(QPolygonF({QPointF(12, 9), QPointF(24, 16), QPointF(12, 23)}));
  return image;
}

// Delivers a mouse event synchronously at a widget-local point, so the button's hot or pressed
// state is already set when it is rendered next. Only a press carries the button in the
// held-buttons set; a move carries none, as Qt expects for a move with no button down.
void Send(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button) {
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? button : Qt::NoButton;
  QMouseEvent event(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &event);
}

// Draws a small dark caption with its baseline at (x, y); every sheet uses it for its row and
// column names.
void Label(QPainter& p, int x, int y, const QString& text) {
  p.setPen(QColor(0x30, 0x30, 0x30));
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(11);
  p.setFont(font);
  p.drawText(QPoint(x, y), text);
}

// A white canvas of the given logical size backed by size × ratio physical pixels; for example
// 1000 wide at 2.0 gives 2000, which the width check in the test relies on.
QImage Sheet(QSize size, qreal ratio) {
  QImage sheet(size * ratio, QImage::Format_ARGB32_Premultiplied);
  sheet.setDevicePixelRatio(ratio);
  sheet.fill(Qt::white);
  return sheet;
}

// mkpath also succeeds when the folder already exists. The format follows the ".png" ending of the
// name, and a failed write returns false, which the test reports.
bool Save(const QImage& sheet, const QString& name) {
  QDir().mkpath(kGallery);
  return sheet.save(kGallery + QLatin1Char('/') + name);
}

void TemplateTheme(kx_button_theme& theme, int style) {
  // The look the main window gives its tool bar: rounded corners, 13-pixel caption.
  theme.SetStyle(style);
  Shape_SetCorners(theme.shape, kx_corner_round);
  theme.shape.radius = 3;
  theme.font.name = "Liberation Sans";
  theme.font.height = 13;
  theme.font.quality = 1;
}

// Six rows of 76 below a 24-pixel heading band (24 + 6 × 76 = 480 high): one row for each of the
// styles 0 to 4, then one row of picture layouts.
QImage ButtonSheet(qreal ratio) {
  const int row_h = 76;
  QImage sheet = Sheet(QSize(1000, 24 + 6 * row_h), ratio);
  QPainter p(&sheet);
  const QStringList columns = {QStringLiteral("normal"),    QStringLiteral("hot"),
                               QStringLiteral("pressed"),   QStringLiteral("disabled"),
                               QStringLiteral("down"),      QStringLiteral("split"),
                               QStringLiteral("split hot"), QStringLiteral("drop pressed"),
                               QStringLiteral("flat"),      QStringLiteral("flat hot")};
  // Each style gets a fresh tool bar panel of that style holding ten buttons, one for each column
  // name. The buttons are children of the panel and go away with it at the end of the iteration.
  for (int style = 0; style < 5; ++style) {
    const int y = 24 + style * row_h;
    Label(p, 6, y + 34, QStringLiteral("style %1").arg(style));
    kx_themed_panel bar;
    bar.resize(930, 68);
    kx_toolbar_theme bar_theme;
    bar_theme.SetStyle(style);
    bar.SetTheme(bar_theme);
    kx_button_theme theme;
    TemplateTheme(theme, style);
    for (int column = 0; column < columns.size(); ++column) {
      // The column headings are drawn once, with the first row, at the 92-pixel button pitch plus
      // the 62-pixel offset at which the bar is rendered (4 + 62 = 66).
      if (style == 0) Label(p, 66 + column * 92, 16, columns[column]);
      auto* b = new kx_themed_button(&bar);
      b->SetTheme(theme);
      // Columns 8 and 9 are the flat ones, "flat" and "flat hot".
      b->ButtonTheme().flat = column >= 8;
      // Column 9 shows a caption only: another caption and no picture.
      b->SetCaption(column == 9 ? QStringLiteral("Caption") : QStringLiteral("Convert"));
      if (column != 9) b->SetGlyph(Glyph(ratio));
      // Columns 5 to 7 are split buttons, 88 wide instead of 84, which leaves room for the
      // drop-down part.
      const bool split = column >= 5 && column <= 7;
      b->setGeometry(4 + column * 92, 4, split ? 88 : 84, 60);
      if (split) b->SetButtonMode(kx_button_split);
      switch (column) {
        case 1:
        case 9:
          // A move with no button held makes the button hot, both for column 1 and for the flat
          // caption-only column 9.
          Send(b, QEvent::MouseMove, QPoint(20, 20), Qt::NoButton);
          break;
        case 2:
          // A press with no release, so the button stays drawn pressed while it is rendered.
          Send(b, QEvent::MouseButtonPress, QPoint(20, 20), Qt::LeftButton);
          break;
        case 3:
          b->setEnabled(false);
          break;
        case 4:
          b->group_index = 1;
          b->SetDown(true);
          break;
        case 6:
          // x = 80 lies near the right end of the 88-wide split button, in its drop-down part,
          // which gives the "split hot" and "drop pressed" columns.
          Send(b, QEvent::MouseMove, QPoint(80, 20), Qt::NoButton);
          break;
        case 7:
          Send(b, QEvent::MouseButtonPress, QPoint(80, 20), Qt::LeftButton);
          break;
        default:
          break;
      }
    }
    // An empty list means every caption fit. The style number is streamed into the failure message
    // so that the row can be told, and the list itself names the controls.
    EXPECT_EQ(Gallery_TextOverflows(bar), std::vector<std::string>{}) << "style " << style;
    // Rendered 62 pixels in, which leaves the label column at the left free.
    bar.render(&p, QPoint(62, y));
  }
  // Picture beside the caption: at the left edge, centred with it, at the right edge; and a
  // button that keeps the drop-down width free.
  const int y = 24 + 5 * row_h;
  Label(p, 6, y + 34, QStringLiteral("layouts"));
  kx_themed_panel bar;
  bar.resize(930, 68);
  kx_toolbar_theme bar_theme;
  bar_theme.SetStyle(2);
  bar.SetTheme(bar_theme);
  kx_button_theme theme;
  TemplateTheme(theme, 2);
  // Layouts 1 to 3 set glyph_layout to 1, 2 and 3, in the order of the comment above. Layout 4
  // uses glyph_layout 0 together with kx_button_reserved.
  for (int layout = 1; layout <= 4; ++layout) {
    auto* b = new kx_themed_button(&bar);
    b->SetTheme(theme);
    b->ButtonTheme().glyph_layout = layout == 4 ? 0 : layout;
    b->SetCaption(QStringLiteral("Output folder"));
    b->SetGlyph(Glyph(ratio));
    // A pitch of 170 for 164-wide buttons; for example, layout 3 starts at 4 + 2 × 170 = 344.
    b->setGeometry(4 + (layout - 1) * 170, 4, 164, 60);
    if (layout == 4) b->SetButtonMode(kx_button_reserved);
  }
  EXPECT_EQ(Gallery_TextOverflows(bar), std::vector<std::string>{}) << "layouts";
  bar.render(&p, QPoint(62, y));
  return sheet;
}

// Five rows of 70. Each row shows two bare kx_themed_panel widgets of one style side by side, one
// with a panel theme and one with a tool bar theme. There are no captions, so nothing is measured
// for overflow.
QImage PanelSheet(qreal ratio) {
  QImage sheet = Sheet(QSize(560, 24 + 5 * 70), ratio);
  QPainter p(&sheet);
  Label(p, 70, 16, QStringLiteral("panel"));
  Label(p, 310, 16, QStringLiteral("tool bar"));
  for (int style = 0; style < 5; ++style) {
    const int y = 24 + style * 70;
    Label(p, 6, y + 34, QStringLiteral("style %1").arg(style));
    kx_panel_theme panel_theme;
    panel_theme.SetStyle(style);
    kx_toolbar_theme bar_theme;
    bar_theme.SetStyle(style);
    kx_themed_panel panel, bar;
    panel.resize(230, 60);
    bar.resize(230, 60);
    panel.SetTheme(panel_theme);
    bar.SetTheme(bar_theme);
    panel.render(&p, QPoint(70, y));
    bar.render(&p, QPoint(310, y));
  }
  return sheet;
}

QImage ProgressSheet(qreal ratio) {
  // On the 300-pixel bar, 0.004 fills 1.2 pixels and 0.02 fills 6, which shows how very small
  // fills are drawn; the list also covers empty, full and positions in between.
  const std::vector<double> positions = {0.0, 0.004, 0.02, 0.1, 0.425, 0.75, 1.0};
  QImage sheet = Sheet(QSize(420, 10 + static_cast<int>(positions.size()) * 34), ratio);
  QPainter p(&sheet);
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const int y = 10 + static_cast<int>(i) * 34;
    // QString::number prints the position as listed, for example "0.425".
    Label(p, 6, y + 15, QString::number(positions[i]));
    kx_themed_progress bar;
    bar.resize(300, 22);
    bar.SetPosition(positions[i]);
    bar.render(&p, QPoint(90, y));
  }
  return sheet;
}

// A dialog with a plain window frame around it, so that its caption shows.
QSize Framed(const QSize& client) {
  // A 1-pixel border on each side gives 2 more in width; a 23-pixel title strip plus the bottom
  // border gives 24 more in height.
  return client + QSize(2, 24);
}

// Paints the frame and the bold title in the strip, then renders the dialog 1 pixel in and 23
// down, just below the strip. save/restore keeps the caller's pen, brush and font.
void DrawFramed(QPainter& p, QPoint at, QWidget& dialog) {
  const QSize outer = Framed(dialog.size());
  p.save();
  p.setPen(QColor(0x70, 0x70, 0x70));
  p.setBrush(QColor(0xE4, 0xE8, 0xEE));
  // A 1-pixel outline extends one pixel past the rectangle's width and height, so shrinking it by
  // 1 keeps the frame within the outer size.
  p.drawRect(QRect(at, outer - QSize(1, 1)));
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(12);
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor(0x20, 0x20, 0x20));
  p.drawText(QRect(at.x() + 8, at.y(), outer.width() - 16, 23), Qt::AlignVCenter,
             dialog.windowTitle());
  p.restore();
  dialog.render(&p, at + QPoint(1, 23));
}

QImage MessageSheet(qreal ratio) {
  // Every dialog is laid out at 96 pixels per inch whatever the sheet ratio; the setting is put
  // back to 0 before returning.
  MsgForm_SetPpi(96);
  // Request and dialog are owned together on the heap, so the request's address stays fixed while
  // the vector grows and moves its entries.
  struct entry {
    std::unique_ptr<msg_dlg_rec> request;
    std::unique_ptr<TfrmMsgDlg> dialog;
  };
  // Static, so the addresses handed out as show_flag stay valid for as long as any dialog might
  // use them.
  static bool show_off = false;
  static bool show_on = true;
  std::vector<entry> entries;
  // Builds one request with one or two buttons, makes its dialog from it, and advances its
  // countdown by hand the given number of steps.
  const auto add = [&](const std::string& title, const std::string& text, int kind, int buttons,
                       bool* flag, int countdown_steps) {
    auto r = std::make_unique<msg_dlg_rec>();
    r->title = title;
    r->text = text;
    r->kind = kind;
    r->show_flag = flag;
    r->button_count = buttons;
    if (buttons == 1) {
      r->buttons[0] = {"OK", msg_result_ok, true, true, 100};
      r->result = msg_result_ok;
    } else {
      // A countdown makes the two buttons OK/Cancel with a 15-second timeout; without one they are
      // Yes/No with no timeout.
      const bool ok = countdown_steps > 0;
      r->buttons[0] = {ok ? "&OK" : "&Yes", ok ? msg_result_ok : msg_result_yes, true, false, 100};
      r->buttons[1] = {ok ? "&Cancel" : "&No", ok ? msg_result_cancel : msg_result_no, false, true,
                       100};
      r->result = ok ? msg_result_ok : msg_result_no;
      r->timeout_sec = ok ? 15 : 0;
    }
    auto d = std::make_unique<TfrmMsgDlg>(*r);
    // Any countdown timer the dialog started is stopped so that real time cannot change the
    // picture; the steps are then applied one by one, for example 21 for the shutdown question.
    if (d->CountdownTimer()) d->CountdownTimer()->stop();
    for (int i = 0; i < countdown_steps; ++i) d->CountdownStep();
    entries.push_back({std::move(r), std::move(d)});
  };
  // Kinds 0 to 5 each appear once in this list, two of them with a show_flag, then a countdown, a
  // long wrapped text and a long path.
  add("Done", "All files were converted.", 0, 1, nullptr, 0);
  add("Information", "No files converted.", 1, 1, nullptr, 0);
  add("Warning",
      "During merging all per-file settings are ignored. Only overall adjustments are applied.", 2,
      1, &show_on, 0);
  add("Error", "The encoder could not be started.", 3, 1, nullptr, 0);
  add("Question", "Stop current conversion?", 4, 2, nullptr, 0);
  add("Notice", "Custom profiles are kept in the settings file.", 5, 1, &show_off, 0);
  add("Question", "The computer will be turned off when the conversion is done.", 4, 2, nullptr,
      21);
  add("Error",
      "The output file could not be written. Check that the output folder exists, that "
      "there is free space on its drive and that you may write to it, then start the "
      "conversion again. Files converted so far are kept.",
      3, 1, nullptr, 0);
  add("Error",
      "Error opening files:\n/home/user/Videos/Holiday_2026_Recording_Part_1_of_3_with_the_"
      "whole_family_at_the_lake_house_full_length_original_camera_file.mkv",
      3, 1, nullptr, 0);

  // Each message's text and buttons fit, and each dialog fits a small screen.
  for (const entry& e : entries) {
    // An empty list and an empty string mean the texts fit and the dialog fits the 1024 × 600
    // area; the message text names the failing dialog.
    EXPECT_EQ(Gallery_TextOverflows(*e.dialog), std::vector<std::string>{}) << e.request->text;
    EXPECT_EQ(Gallery_TooBigFor1024x600(*e.dialog), "") << e.request->text;
  }

  // Two columns, each row as high as its taller dialog; the icons along the bottom.
  const int gap = 16;
  // The widest framed dialog of each column: even entries go left, odd ones right.
  int col_w[2] = {0, 0};
  for (std::size_t i = 0; i < entries.size(); ++i)
    col_w[i % 2] = std::max(col_w[i % 2], Framed(entries[i].dialog->size()).width());
  std::vector<int> row_y;
  int y = gap;
  // Each row pairs entries i and i + 1. With nine entries there are five rows, and the last holds
  // entry 8 alone, hence the bounds check.
  for (std::size_t i = 0; i < entries.size(); i += 2) {
    row_y.push_back(y);
    int h = Framed(entries[i].dialog->size()).height();
    if (i + 1 < entries.size()) h = std::max(h, Framed(entries[i + 1].dialog->size()).height());
    y += h + gap;
  }
  const int icons_y = y;
  // Below the rows: 64 pixels for the icons and 32 for their numbers, then a margin.
  QImage sheet = Sheet(QSize(gap * 3 + col_w[0] + col_w[1], icons_y + 64 + 32 + gap), ratio);
  QPainter p(&sheet);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The right column starts one column width and one gap further: gap + col_w[0] + gap.
    const int x = gap + (i % 2 ? col_w[0] + gap : 0);
    DrawFramed(p, QPoint(x, row_y[i / 2]), *entries[i].dialog);
  }
  for (int kind = 0; kind < 6; ++kind) {
    // Each kind gets a 112-pixel slot. The 32-pixel icon sits 72 in and 32 lower, so its bottom
    // lines up with the 64-pixel icon's (32 + 32 = 64).
    MsgIcon_Paint(p, QRectF(gap + kind * 112, icons_y, 64, 64), kind);
    MsgIcon_Paint(p, QRectF(gap + kind * 112 + 72, icons_y + 32, 32, 32), kind);
    Label(p, gap + kind * 112 + 24, icons_y + 80, QStringLiteral("%1").arg(kind));
  }
  MsgForm_SetPpi(0);
  return sheet;
}

// Five scenes, each on a fresh 660 × 120 control with a Play button at its top left and the
// balloon shown beside that button.
QImage BalloonSheet(qreal ratio) {
  struct scene {
    QString label;
    std::string text;
    int x_mode;
    std::uint32_t colour;
  };
  // x_mode 0 places the balloon at the given point and 1 centres it across the control.
  // kx_colour_info_back gives the themed look; the other colour gives the plain one.
  const scene scenes[] = {
      {QStringLiteral("beside a button"),
       "Done. Click the right-hand set of Play / Explore buttons to view the new files.", 0,
       kx_colour_info_back},
      {QStringLiteral("centred"), "No files converted.", 1, kx_colour_info_back},
      {QStringLiteral("long text"),
       "Done. Click the right-hand set of Play / Explore buttons to view the new files. The "
       "files that could not be converted are marked ERROR in the list; their rows tell why "
       "when you point at them.",
       0, kx_colour_info_back},
      {QStringLiteral("plain look"), "No files converted.", 0, 0x00D8F0FFu},
      {QStringLiteral("long path"),
       "Error opening files:\n/home/user/Videos/Holiday_2026_Recording_Part_1_of_3_with_the_"
       "whole_family_at_the_lake_house_full_length_original_camera_file_from_the_card.mkv",
       0, kx_colour_info_back},
  };
  const int control_w = 660, control_h = 120, gap = 14;
  constexpr int count = static_cast<int>(std::size(scenes));
  // 100 pixels for the label column, then the control, then a margin on the right.
  QImage sheet = Sheet(QSize(110 + control_w + gap, gap + count * (control_h + gap)), ratio);
  QPainter p(&sheet);
  for (int i = 0; i < count; ++i) {
    const scene& sc = scenes[i];
    const int y = gap + i * (control_h + gap);
    Label(p, 6, y + 20, sc.label);
    QWidget control;
    control.resize(control_w, control_h);
    QPalette pal = control.palette();
    pal.setColor(QPalette::Window, QColor(0xF4, 0xF6, 0xF8));
    control.setPalette(pal);
    control.setAutoFillBackground(true);
    auto* button = new QPushButton(QStringLiteral("Play"), &control);
    button->setGeometry(10, 10, 80, 28);
    // right() is the button's last pixel column (10 + 80 − 1 = 89), so the balloon starts at 89 +
    // 1 + 20 = 110 and 2 below the button's top (12). The last two arguments, 0 and 0, are the
    // vertical mode and the hide interval.
    Balloon_Show(sc.text, &control, button->geometry().right() + 1 + 20, button->y() + 2, sc.x_mode,
                 0, 0);
    // The colour is applied to the balloon just shown.
    Balloon_Get(true)->SetColour(sc.colour);
    // Rendering the control also paints its children, among them the balloon, which lives inside
    // the control.
    control.render(&p, QPoint(100, y));
    p.setPen(QColor(0xB0, 0xB0, 0xB0));
    p.setBrush(Qt::NoBrush);
    // Shrunk by 1 so the 1-pixel outline stays inside the control's area.
    p.drawRect(QRect(QPoint(100, y), QSize(control_w, control_h)).adjusted(0, 0, -1, -1));
    // Hidden before the control it lives in is destroyed at the end of the iteration.
    Balloon_Hide();
  }
  return sheet;
}

}  // namespace

TEST(GuiGallery, WritesEveryControlAtBothRatios) {
  for (const qreal ratio : {1.0, 2.0}) {
    // Both ratios write the same file names, with "-1x" or "-2x" before ".png".
    const QString suffix = ratio == 1.0 ? QStringLiteral("-1x.png") : QStringLiteral("-2x.png");
    const QImage buttons = ButtonSheet(ratio);
    const QImage panels = PanelSheet(ratio);
    const QImage progress = ProgressSheet(ratio);
    // The sheets are made at the asked ratio, pixel for pixel.
    EXPECT_EQ(buttons.width(), static_cast<int>(1000 * ratio));
    EXPECT_TRUE(Save(buttons, QStringLiteral("buttons") + suffix));
    EXPECT_TRUE(Save(panels, QStringLiteral("panels") + suffix));
    EXPECT_TRUE(Save(progress, QStringLiteral("progress") + suffix));
    EXPECT_TRUE(Save(MessageSheet(ratio), QStringLiteral("messages") + suffix));
    EXPECT_TRUE(Save(BalloonSheet(ratio), QStringLiteral("balloon") + suffix));
  }
}
