#pragma once
// A small borderless window showing a wrapped text in the tooltip style; the program uses
// one as its information balloon (Balloon_* in gui_msg_form.h).
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <string>

class QTimer;

// Text flags for the hint's text: no mnemonics, vertically centred, word wrap; alignment
// 0 left, 1 right, 2 centred, with left and right swapped for right-to-left text.
int Hint_TextFlags(int alignment, Qt::LayoutDirection direction);

class kx_hint_window : public QWidget {
  Q_OBJECT

 public:
  // Without a parent it is a tooltip window in screen coordinates; with one it lives inside
  // that control, in its client coordinates.
  explicit kx_hint_window(QWidget* parent = nullptr);
  ~kx_hint_window() override;

  int alignment = 0;  // 0 left, 1 right, 2 centred

  bool AutoHide() const { return auto_hide_; }
  int HideInterval() const { return hide_interval_; }
  QTimer* HideTimer() const { return hide_timer_; }
  const std::string& Text() const { return text_; }
  // The background: the tooltip colour (kx_colour_info_back) or the default colour code give
  // the platform's tooltip look, any other colour the plain look with a raised edge.
  std::uint32_t Colour() const { return colour_; }
  void SetColour(std::uint32_t colour);
  // True when the tooltip look is in use.
  bool ThemedLook() const;

  // Seconds clamped into 0 … 864000 (ten days); auto-hide is on exactly when above 0.
  void Hint_SetHideInterval(int seconds);
  void Hint_SetAutoHide(bool on);
  // The rectangle the text needs at most max_width wide (the screen's width - 20 when below
  // 1), plus 20 pixels each way; an empty text gives (0, 0, max_width, screen height - 20).
  QRect Hint_CalcRect(int max_width, const std::string& text) const;
  // Shows the text in the rectangle and restarts the auto-hide countdown. A show started
  // while another is in progress is ignored.
  void Hint_Show(const QRect& rect, const std::string& text);
  // Stops the timer and hides the window.
  void Hint_AutoHide();

  QSize sizeHint() const override { return {25, 25}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Hint_UpdateShape();

  bool auto_hide_ = false;
  int hide_interval_ = 20;
  QTimer* hide_timer_;
  std::string text_;
  std::uint32_t colour_;
  static bool activating_;
};
