#pragma once
// Helpers of the window tests: a message host and a desktop layer that record instead of
// showing or opening anything, running a modal dialog with a script, and gallery pictures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "foundation/msg_dlg.h"
#include "foundation/platform/os_platform.h"

// Runs the event loop until `cond` holds, at most 10 s. (QTRY_VERIFY and QTRY_COMPARE report a
// failure to QTest and return, which a GoogleTest run never hears of.)
#define EXPECT_EVENTUALLY(cond) \
  EXPECT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(cond); }, 10000)) << #cond

// Records every message; answers from `answers` (front first), else with the preset.
class recording_msg_host final : public msg_dlg_host {
 public:
  void Execute(msg_dlg_rec& r) override {
    texts.push_back(r.text);
    if (while_open) while_open(r);
    if (!answers.empty()) {
      const int a = answers.front();
      answers.pop_front();
      MsgDlg_Click(r, a, dont_show);
    }
  }
  std::vector<std::string> texts;
  std::deque<int> answers;
  bool dont_show = false;
  // Runs while the message is "open", before it is answered.
  std::function<void(msg_dlg_rec&)> while_open;
};

// Records what would have been opened or shown, and stands for the desktop while it lives.
class recording_os_services final : public os_services {
 public:
  recording_os_services() { OsServices_Set(this); }
  ~recording_os_services() override { OsServices_Set(nullptr); }
  bool OpenDocument(const std::string& target) override {
    opened.push_back(target);
    return handler_found;
  }
  bool RunProgram(const std::string& program, const std::vector<std::string>&,
                  const std::string&) override {
    opened.push_back(program);
    return true;
  }
  bool ShowFolder(const std::string& folder) override {
    shown.push_back(folder);
    return handler_found;
  }
  bool ShowItem(const std::string& path) override {
    shown.push_back(path);
    return handler_found;
  }
  bool MoveToTrash(const std::string&) override { return false; }
  bool PowerOff() override {
    ++power_offs;
    return power_off_works;
  }
  std::vector<std::string> opened, shown;
  int power_offs = 0;
  bool handler_found = true;  // false: nothing is set up to open or show anything
  bool power_off_works = true;
};

// Runs `script` once the next modal dialog is up (it gets that dialog), then `run` that opens
// it; returns what `run` returned.
template <typename T>
T WithModal(const std::function<void(QWidget&)>& script, const std::function<T()>& run) {
  QTimer::singleShot(0, [script] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog == nullptr) return;
    // Focus changes between fields reach only an active window.
    dialog->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
    script(*dialog);
  });
  return run();
}

// Renders a window with a caption strip above it at a pixel ratio, into
// <gallery>/<name>-1x.png or -2x.png; returns the picture.
inline QImage Gallery_Save(QWidget& window, const QString& name, qreal ratio) {
  const int strip = 24;
  QImage sheet(QSize(window.width(), window.height() + strip) * ratio,
               QImage::Format_ARGB32_Premultiplied);
  sheet.setDevicePixelRatio(ratio);
  sheet.fill(QColor(0x3C, 0x3F, 0x45));
  {
    QPainter p(&sheet);
    p.setPen(Qt::white);
    QFont font = QApplication::font();
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(10, 0, window.width() - 20, strip), Qt::AlignVCenter, window.windowTitle());
  }
  window.render(&sheet, QPoint(0, strip));
  QDir().mkpath(QStringLiteral(FLENMARK_GALLERY_DIR));
  sheet.save(QStringLiteral(FLENMARK_GALLERY_DIR "/") + name +
             (ratio == 1.0 ? QStringLiteral("-1x.png") : QStringLiteral("-2x.png")));
  return sheet;
}
