/*
 * Implements the "App Info" dialog, which shows the program's name, version and a library notice,
 * draws its logo by hand and opens the home page when the title is clicked. The constructor fills
 * in the texts and title style from the designer form and installs the dialog as event filter on
 * the title and logo labels. eventFilter then handles clicks on the title and paints the logo in
 * place of the label's own painting.
 */
#include "ui/about_form.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "toolkit/gui_themed_button.h"
#include "ui_about_form.h"
#include "workflow/app_settings.h"

namespace {

// The program's picture: a blue rounded square with a white play sign, painted at whatever
// pixel density the label is drawn.
void PaintLogo(QWidget& target) {
  // The square side is the label's shorter side, so a non-square label gets a square logo at its
  // top-left.
  const int size = std::min(target.width(), target.height());
  QPainter p(&target);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient fill(0, 0, 0, size);
  fill.setColorAt(0, QColor(0x4A, 0x9B, 0xEE));
  fill.setColorAt(1, QColor(0x1D, 0x5F, 0xA8));
  p.setPen(QPen(QColor(0x17, 0x4C, 0x86), 1.0));
  p.setBrush(fill);
  // The 1.5 inset keeps the 1-wide rim inside the label. For a 60-pixel label the corner radius is
  // 10.
  p.drawRoundedRect(QRectF(1.5, 1.5, size - 3, size - 3), size / 6.0, size / 6.0);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  const qreal s = size;
  p.drawPolygon(QPolygonF(
      {QPointF(s * 0.38, s * 0.28), QPointF(s * 0.72, s * 0.5), QPointF(s * 0.38, s * 0.72)}));
}

}  // namespace

TfrmAbout::TfrmAbout(QWidget* parent) : kx_dialog(parent), m_ui(std::make_unique<Ui::frmAbout>()) {
  m_ui->setupUi(this);
  setWindowTitle(QStringLiteral("App Info"));
  m_ui->labTitle->setText(QStringLiteral("Flenmark"));
  m_ui->labDate->setText(QStringLiteral("Version 2015, released on 2015-03-09"));
  m_ui->labFFmpeg->setText(QStringLiteral("This software uses libraries from the FFmpeg project."));
  QFont title = m_ui->labTitle->font();
  title.setPixelSize(26);
  title.setBold(true);
  m_ui->labTitle->setFont(title);
  QPalette palette = m_ui->labTitle->palette();
  palette.setColor(QPalette::WindowText, QColor(0x1D, 0x5F, 0xA8));
  m_ui->labTitle->setPalette(palette);
  // Both filters are needed, or eventFilter never sees the title click or the logo's paint event.
  m_ui->labTitle->installEventFilter(this);
  m_ui->imgLogo->installEventFilter(this);

  btnOK_ = ThemeButton(m_ui->btnOK);
  // One button is both default and cancel, so Enter and Escape both accept and close the box.
  SetDefaultButton(btnOK_);
  SetCancelButton(btnOK_);
  connect(btnOK_, &kx_themed_button::clicked, this, &QDialog::accept);
}

// Defined here, where Ui::frmAbout is complete, as unique_ptr needs to destroy it.
TfrmAbout::~TfrmAbout() = default;

bool TfrmAbout::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_ui->labTitle && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    OpenLink("home_page");
    return true;
  }
  if (watched == m_ui->imgLogo && event->type() == QEvent::Paint) {
    PaintLogo(*m_ui->imgLogo);
    // Returning true skips the label's own painting, so only the drawn logo shows.
    return true;
  }
  return kx_dialog::eventFilter(watched, event);
}

void ShowAbout(QWidget* parent) {
  // The dialog lives on the stack: exec blocks until it closes, and it is destroyed on return.
  TfrmAbout dialog(parent);
  dialog.exec();
}
