#pragma once
// What the gallery asserts about every window it draws: each visible text fits inside its
// control, measured with that control's own font, and a window fits a small screen's work
// area. A failure names the window, the control and the text.
#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <string>
#include <vector>

#include "toolkit/gui_msg_form.h"
#include "toolkit/gui_themed_button.h"
#include "toolkit/gui_themes.h"
#include "toolkit/gui_utils.h"

namespace gallery_check {

inline QString WithoutMnemonic(const QString& text) {
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

inline std::string Describe(const QWidget& window, const QWidget& control, const QString& text,
                            QSize needs, QSize has) {
  const QString name = control.objectName().isEmpty()
                           ? QString::fromLatin1(control.metaObject()->className())
                           : control.objectName();
  return (window.objectName().isEmpty() ? window.windowTitle() : window.objectName())
             .toStdString() +
         " / " + name.toStdString() + " \"" + text.left(60).toStdString() + "\": needs " +
         std::to_string(needs.width()) + "x" + std::to_string(needs.height()) + ", has " +
         std::to_string(has.width()) + "x" + std::to_string(has.height());
}

inline void Check(std::vector<std::string>& out, const QWidget& window, const QWidget& control,
                  const QString& text, QSize needs, QSize has) {
  if (needs.width() > has.width() || needs.height() > has.height())
    out.push_back(Describe(window, control, text, needs, has));
}

}  // namespace gallery_check

// Every visible text of `window` that does not fit its control, one line each; empty when all
// fit. Labels (plain, wrapped or rich), push, check and radio buttons, group box titles, the
// themed buttons and the message dialog's text are measured.
inline std::vector<std::string> Gallery_TextOverflows(QWidget& window) {
  using namespace gallery_check;
  window.ensurePolished();
  if (window.layout() != nullptr) window.layout()->activate();
  std::vector<std::string> out;
  const auto visible = [&window](const QWidget* w) {
    return w->isVisibleTo(&window) && w->width() > 0 && w->height() > 0;
  };
  for (QLabel* label : window.findChildren<QLabel*>()) {
    if (!visible(label) || label->text().isEmpty()) continue;
    const QRect box = label->contentsRect();
    QSize needs;
    if (label->wordWrap())
      needs = QSize(box.width(),
                    label->heightForWidth(label->width()) - (label->height() - box.height()));
    else if (Qt::mightBeRichText(label->text()) && label->textFormat() != Qt::PlainText)
      needs = label->sizeHint() - (label->size() - box.size());
    else
      needs = QFontMetrics(label->font()).size(0, label->text());
    Check(out, window, *label, label->text(), needs, box.size());
  }
  for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    if (!visible(button) || button->text().isEmpty()) continue;
    const QFontMetrics fm(button->font());
    const QString text = WithoutMnemonic(button->text());
    if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) {
      // The indicator and its gap come with the style's own size for the text.
      Check(out, window, *button, text, QSize(button->sizeHint().width(), fm.height()),
            button->size());
    } else {
      Check(out, window, *button, text, QSize(fm.horizontalAdvance(text) + 8, fm.height()),
            button->size());
    }
  }
  for (QGroupBox* group : window.findChildren<QGroupBox*>()) {
    if (!visible(group) || group->title().isEmpty()) continue;
    const QFontMetrics fm(group->font());
    const QString text = WithoutMnemonic(group->title());
    Check(out, window, *group, text, QSize(fm.horizontalAdvance(text) + 16, fm.height()),
          group->size());
  }
  for (kx_themed_button* button : window.findChildren<kx_themed_button*>()) {
    if (!visible(button) || button->Caption().isEmpty()) continue;
    const QString text = WithoutMnemonic(button->Caption());
    const QFontMetrics fm(FontInfo_Font(button->ButtonTheme().font, button->font()));
    const int inner_w =
        (button->ButtonMode() != kx_button_plain ? button->width() - button->drop_width
                                                 : button->width()) -
        2;
    QSize glyph;
    if (!button->Glyph().isNull()) glyph = button->Glyph().deviceIndependentSize().toSize();
    const int gap = button->Glyph().isNull() ? 0 : button->spacing;
    QSize needs(fm.horizontalAdvance(text), fm.height());
    if (button->ButtonTheme().glyph_layout == 0)
      needs = QSize(std::max(needs.width(), glyph.width()), glyph.height() + gap + needs.height());
    else
      needs = QSize(glyph.width() + gap + needs.width(), std::max(glyph.height(), needs.height()));
    Check(out, window, *button, text, needs, QSize(inner_w, button->height() - 2));
  }
  if (auto* dialog = qobject_cast<TfrmMsgDlg*>(&window)) {
    QWidget* box = dialog->MessageBox();
    // Measured as the dialog measures it, line breaks and all.
    const QString text = QString::fromStdString(dialog->Request().text);
    const QSize inner = box->size() - QSize(20, 20);
    const QSize needs = Text_WrappedSize(box->font(), text, inner.width());
    Check(out, window, *box, text, needs, inner);
  }
  return out;
}

// Empty when the window with a title bar fits a 1024 x 600 work area; else what it needs.
inline std::string Gallery_TooBigFor1024x600(const QWidget& window) {
  constexpr int kTitleBar = 30;  // a window manager's frame above the client area
  const QSize outer = window.size() + QSize(0, kTitleBar);
  if (outer.width() <= 1024 && outer.height() <= 600) return {};
  return window.windowTitle().toStdString() + ": " + std::to_string(outer.width()) + "x" +
         std::to_string(outer.height()) + " with its title bar";
}
