// The list kept between sessions, in the window: it comes back at the next start with every
// row's part, adjustments and status, the switch in Options, and a damaged list file.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "main_form_fixture.h"
#include "ui_settings_form.h"
#include "workflow/kept_list.h"

using namespace main_form_test;

namespace {

// Raw bytes, so the comparison with the kept text sees line endings exactly as written; a file
// that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class KeptListWindow : public testing::Test, public window_fixture {
 protected:
  // Input paths of the current list in row order, so a test checks both which files came back and
  // their order.
  std::vector<std::string> Inputs() {
    std::vector<std::string> v;
    for (int i = 0; i < form->Driver().Files().Count(); ++i)
      v.push_back(form->Driver().Files().Item(i).input_path);
    return v;
  }
  // A reference into the list, so a test can set a row's status, reason and output directly before
  // the list is kept.
  file_item& Row(int i) { return form->Driver().Files().Item(i); }
  std::string ListFile() { return Root() + "Data/list.txt"; }
  // The window's list as it is kept.
  void WaitKept() {
    // Retried until it holds: the file must equal, byte for byte, what KeptList_Text makes of the
    // list as it now stands.
    EXPECT_EVENTUALLY(ReadAll(ListFile()) == KeptList_Text(form->Driver().Files()));
  }
};

}  // namespace

TEST_F(KeptListWindow, TheListComesBackInOrderWithItsRowsAndTheCommandLineFilesAfterIt) {
  // gone.mkv is deleted before the second start, so only its row is dropped and c.mkv and d.mkv
  // move up one row.
  TfrmMain& w = Open({In("a.mkv"), In("b.mkv"), In("gone.mkv"), In("c.mkv"), In("d.mkv")});
  ASSERT_EQ(w.Driver().Files().Count(), 5);
  // Adjusted through the dialog: trimmed, louder, deinterlaced.
  w.adjust_dialog = [](file_item& item) {
    item.SetStart(2);
    item.SetEnd(8.5);
    item.SetVolume(150);
    item.deinterlace = true;
    return true;
  };
  w.SelectRow(1);
  w.Action(main_action::input_adjust)->trigger();
  // Done (its output goes before the next start), failed, Done with its output.
  const std::string out_a = Out() + "a.mp4", out_d = Out() + "d.mp4";
  // The two outputs hold one and two bytes; d's two bytes come back as its output_size after the
  // restart.
  std::ofstream(out_a) << "a";
  std::ofstream(out_d) << "dd";
  Row(0).status = status_done;
  Row(0).SetOutputPath(out_a);
  Row(3).status = status_error;
  Row(3).reason = "The encoder said no.";
  Row(4).status = status_done;
  Row(4).SetOutputPath(out_d);
  w.RepaintList();
  WaitKept();
  EXPECT_TRUE(w.close());

  // a's output is gone at the next start: its row stays Done but its output path comes back empty.
  std::filesystem::remove(out_a);
  // The files that come back are not probed again: what their probe found is kept.
  Script("av10", ProbeText("00:00:20.00", true, true));
  std::filesystem::remove(Root() + "in/gone.mkv");
  messages.texts.clear();
  TfrmMain& again = Open({In("e.mkv")});
  EXPECT_EQ(Inputs(), (std::vector<std::string>{In("a.mkv"), In("b.mkv"), In("c.mkv"), In("d.mkv"),
                                                In("e.mkv")}));
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0],
            "Error opening files:\r\n    " + Root() + "in/gone.mkv: no such file");
  // Four is a, b, c and d; gone.mkv did not come back and e.mkv from the command line is not
  // counted.
  EXPECT_EQ(again.BalloonText(), "4 files of the last session are back in the list.");
  EXPECT_EQ(Row(0).status, status_done);
  EXPECT_EQ(Row(0).output_path, "");
  EXPECT_EQ(Row(1).start_sec, 2);
  EXPECT_EQ(Row(1).end_sec, 8.5);
  EXPECT_EQ(Row(1).volume_pct, 150);
  EXPECT_TRUE(Row(1).deinterlace);
  EXPECT_EQ(Row(1).file_duration_sec, 10);
  EXPECT_EQ(Row(2).status, status_error);
  EXPECT_EQ(Row(2).reason, "The encoder said no.");
  EXPECT_EQ(Row(3).status, status_done);
  EXPECT_EQ(Row(3).output_path, out_d);
  EXPECT_EQ(Row(3).output_size, 2);
  EXPECT_EQ(Row(4).status, status_convert);
  EXPECT_EQ(Row(4).file_duration_sec, 20);  // probed
  // And kept again, as it now is.
  WaitKept();
}

TEST_F(KeptListWindow, TheSwitchInOptionsStartsTheNextSessionEmpty) {
  TfrmMain& w = Open({In("a.mkv"), In("b.mkv")});
  WaitKept();
  // The first lambda drives the settings dialog once it is open; the second opens it through the
  // window's action.
  WithModal<bool>(
      [](QWidget& dialog) {
        auto* box = dialog.findChild<QCheckBox*>(QStringLiteral("chkKeepList"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QStringLiteral("Keep the list between sessions"));
        EXPECT_TRUE(box->isChecked());
        EXPECT_TRUE(box->focusPolicy() & Qt::TabFocus);
        box->setChecked(false);
        QTest::keyClick(&dialog, Qt::Key_Return);
      },
      [&] {
        w.Action(main_action::settings)->trigger();
        return true;
      });
  EXPECT_FALSE(w.Core().Settings().KeepList());
  // Turning the switch off removes the kept file at once, not only when the window closes, and
  // emptying the list and closing does not write it again.
  EXPECT_FALSE(std::filesystem::exists(ListFile()));
  w.Action(main_action::select_all)->trigger();
  w.Action(main_action::input_delete_selected)->trigger();
  EXPECT_TRUE(w.close());
  EXPECT_FALSE(std::filesystem::exists(ListFile()));

  TfrmMain& again = Open();
  EXPECT_EQ(again.Driver().Files().Count(), 0);
  EXPECT_EQ(again.BalloonText(), "");
  EXPECT_TRUE(messages.texts.empty());
}

TEST_F(KeptListWindow, ADamagedListIsMovedAsideToldOnceAndTheSettingsStay) {
  // A changed sound switch and output folder, saved before the start, show that the settings
  // survive the damaged list.
  std::filesystem::create_directories(Out() + "kept/");
  {
    auto profiles = ProfileList_Create();
    app_settings s;
    s.Load(Where(), *profiles);
    s.SetPlaySound(false);
    s.SetLastOutputFolder(Out() + "kept/");
    s.Save(Where(), *profiles);
  }
  // The header, a column line and one path, which the reader reports as cut short.
  const std::string damaged = std::string(kept_list_header) + "\ncolumns\tpath\n/x.mkv\n";
  std::ofstream(ListFile(), std::ios::binary) << damaged;
  TfrmMain& w = Open();
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_NE(messages.texts[0].find("cannot be read (it is cut short)"), std::string::npos)
      << messages.texts[0];
  std::string aside;
  // The moved-aside name ends in a part the test cannot predict, so the file is found by its
  // prefix.
  for (const auto& e : std::filesystem::directory_iterator(Root() + "Data"))
    if (e.path().filename().string().starts_with("list.txt.unreadable-")) aside = e.path();
  ASSERT_FALSE(aside.empty());
  EXPECT_NE(messages.texts[0].find("\"" + aside + "\""), std::string::npos) << messages.texts[0];
  // Moved, not rewritten: the copy holds the damaged bytes unchanged.
  EXPECT_EQ(ReadAll(aside), damaged);
  EXPECT_EQ(w.Driver().Files().Count(), 0);
  EXPECT_FALSE(w.Core().Settings().PlaySound());
  EXPECT_NE(ReadAll(Root() + "Data/config.xml").find(Out() + "kept/"), std::string::npos);
  // A fresh list is kept from now on.
  w.AddFiles({In("a.mkv")});
  WaitIdle();
  WaitKept();
  // Still one message: the damage is reported only at the start that found it, and the fresh list
  // is kept without complaint.
  EXPECT_EQ(messages.texts.size(), 1u);
}

// The rows of a batch that the window's end stopped are offered again at the next start; a row
// the user stopped stays Interrupted, with its reason.
TEST_F(KeptListWindow, RowsTheClosingStoppedComeBackAsConvert) {
  // Probes answer with the av10 script; the conversion runs the slow script with a 40 ms delay, so
  // it is still under way when the timer below acts.
  Script("slow", ProgressText(30));
  Rules({"^-i \tav10\t1", "^-y\tslow\t0\toutput=last;chunk=line;delay_ms=40"});
  enum class end { signal, close_asked, user_stop };
  struct end_case {
    end how;
    item_status status;
  } cases[] = {{end::signal, status_convert},
               {end::close_asked, status_convert},
               {end::user_stop, status_interrupted}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.how));
    // Removed so each case starts from only a.mkv and b.mkv, not from the rows the case before
    // kept.
    std::filesystem::remove(ListFile());
    TfrmMain& w = Open({In("a.mkv"), In("b.mkv")});
    // Owned by the window, so Qt deletes it with the window; it ticks every 20 ms until a
    // conversion is running, then stops so the ending happens only once.
    auto* poll = new QTimer(&w);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [&w, poll, how = c.how, this] {
      if (w.Driver().RunningTemp().empty()) return;
      poll->stop();
      if (how == end::signal) {
        w.CloseBySignal();
      } else if (how == end::close_asked) {
        messages.answers = {msg_result_yes};
        // Queued so that close runs from the event loop after this timer slot has returned, not
        // inside it.
        QMetaObject::invokeMethod(
            &w, [&w] { w.close(); }, Qt::QueuedConnection);
      } else {
        messages.answers = {msg_result_yes};
        w.Action(main_action::stop)->trigger();
      }
    });
    poll->start();
    w.Action(main_action::convert)->trigger();
    WaitIdle();
    // A user stop leaves the window open, so this case closes it here; the other two cases end the
    // window themselves.
    if (c.how == end::user_stop) {
      EXPECT_TRUE(w.close());
    }
    EXPECT_EVENTUALLY(!w.isVisible());
    messages.texts.clear();
    TfrmMain& again = Open();
    ASSERT_EQ(again.Driver().Files().Count(), 2);
    // Row 0 was being converted: ended by the window it is offered again as Convert, stopped by
    // the user it stays Interrupted with that reason; row 1 had not started and is Convert in
    // every case.
    EXPECT_EQ(Row(0).status, c.status);
    EXPECT_EQ(Row(0).output_path, "");
    EXPECT_EQ(Row(0).reason, c.status == status_interrupted ? "Stopped by the user." : "");
    EXPECT_EQ(Row(1).status, status_convert);
    EXPECT_TRUE(again.close());
  }
}
