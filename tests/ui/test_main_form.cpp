// The main window, offscreen, with the fake encoder.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "foundation/kest_errors.h"
#include "foundation/os_utils.h"
#include "foundation/string_utils.h"
#include "main_form_fixture.h"
#include "toolkit/gui_list_view.h"
#include "toolkit/gui_themed_button.h"
#include "toolkit/gui_themed_control.h"
#include "ui/main_form_rules.h"
#include "workflow/output_files.h"

using namespace main_form_test;

namespace {

// Gtest builds a new instance for each TEST_F, so every test starts from its own scratch folder,
// fake encoder rules and recording message host and desktop. Every helper below dereferences
// `form`, so it may be called only after Open() has created the window.
class MainForm : public testing::Test, public window_fixture {
 protected:
  // Reads the enabled state of the window's QAction for `id`. Buttons and shortcuts bound to that
  // action are checked separately where a test needs them.
  bool Enabled(main_action id) { return form->Action(id)->isEnabled(); }
  // Reads the DisplayRole text through the list's model, which is the text the view paints. For
  // example, row 0 holding a.mkv reads "  a.mkv", with the two leading spaces the test expects.
  QString Cell(int row, int column) {
    return form->List()->model()->data(form->List()->model()->index(row, column)).toString();
  }
  // Collects input paths in the driver's list order, which is the row order the view shows. Tests
  // compare the result with In(name); that call writes the file again but returns the same path,
  // so it is safe to repeat.
  std::vector<std::string> Inputs() {
    std::vector<std::string> v;
    for (int i = 0; i < form->Driver().Files().Count(); ++i)
      v.push_back(form->Driver().Files().Item(i).input_path);
    return v;
  }
  // Runs `act` once, as soon as the encoder is running (polled from the batch's own event
  // processing, however long the start takes on a busy machine).
  void WhenEncoderRuns(std::function<void()> act) {
    // Parenting the timer to the form deletes it along with the window if the encoder never
    // starts. Each tick is delivered by the event loop that WaitIdle keeps turning.
    auto* poll = new QTimer(form.get());
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [this, poll, act] {
      // A non-empty running temp path is the sign that an encoder has started; until then each
      // tick returns and polling goes on.
      if (form->Driver().RunningTemp().empty()) return;
      // The timer is stopped before `act` runs because `act` may process events (key clicks, close
      // requests), and another pending timeout must not run it a second time. deleteLater defers
      // the deletion, since this slot is still running on the timer.
      poll->stop();
      poll->deleteLater();
      act();
    });
    poll->start();
  }
  // ClearAndSelect replaces any earlier selection, and the Rows flag widens each column-0 index to
  // its whole row. A set with gaps, such as {0, 2}, becomes two separate ranges.
  void Select(std::set<int> rows) {
    QItemSelection sel;
    for (int r : rows)
      sel.select(form->List()->model()->index(r, 0), form->List()->model()->index(r, 0));
    form->List()->selectionModel()->select(
        sel, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
};

}  // namespace

// With no files added, the picture panel shows instead of the list, and Add is the only enabled
// button among Add, Remove and Convert.
TEST_F(MainForm, EmptyListShowsThePicture) {
  TfrmMain& w = Open();
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Flenmark 2015 - Portable"));
  EXPECT_TRUE(w.AdPanel()->isVisible());
  EXPECT_FALSE(w.List()->isVisible());
  EXPECT_FALSE(Enabled(main_action::input_delete_selected));
  EXPECT_FALSE(Enabled(main_action::convert));
  EXPECT_FALSE(w.Button("btnRemove_")->isEnabled());
  EXPECT_FALSE(w.Button("btnConvert_")->isEnabled());
  EXPECT_TRUE(w.Button("btnAdd_")->isEnabled());
  EXPECT_FALSE(w.ProgressPanel()->isVisible());
  EXPECT_EQ(w.Button("btnRemove_")->ButtonMode(), kx_button_split);
  EXPECT_EQ(w.Button("btnExit_")->ButtonMode(), kx_button_split);
  EXPECT_EQ(w.Button("btnMoveDown_")->Caption(), QStringLiteral("Move Dn"));
  EXPECT_EQ(w.Button("btnConvert_")->toolTip(),
            QStringLiteral("Convert files (you will be asked for details)"));
  EXPECT_EQ(w.Action(main_action::convert)->shortcut(), QKeySequence(Qt::Key_F9));
  EXPECT_GE(w.AdImage()->pixmap().width(), 460);
  EXPECT_GE(w.AdImage()->pixmap().height(), 340);

  // The picture's zones: a hand over a zone, a press opens its link.
  QLabel* image = w.AdImage();
  // The pixmap is centred in the label, so zone points are offsets from its top-left corner. For a
  // 600-pixel-wide label and a 460-pixel-wide picture, origin.x is (600 - 460) / 2 = 70.
  // deviceIndependentSize keeps these in logical pixels at any ratio.
  const QSize pic = image->pixmap().deviceIndependentSize().toSize();
  const QPoint origin((image->width() - pic.width()) / 2, (image->height() - pic.height()) / 2);
  QTest::mouseMove(image, origin + QPoint(100, 100));
  EXPECT_EQ(image->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseMove(image, origin + QPoint(5, 5));
  EXPECT_EQ(image->cursor().shape(), Qt::ArrowCursor);
  // The right press and the left press both land in zones, and each records one link, in press
  // order. The press at (5, 5), where the cursor was an arrow, records nothing.
  QTest::mousePress(image, Qt::RightButton, {}, origin + QPoint(320, 40));
  QTest::mousePress(image, Qt::LeftButton, {}, origin + QPoint(100, 300));
  QTest::mousePress(image, Qt::LeftButton, {}, origin + QPoint(5, 5));
  EXPECT_EQ(links, (std::vector<std::string>{"dl_pixvane", "tut_video_to_gif"}));
}

TEST_F(MainForm, BoundsAndColumnWidths) {
  // For a 1280x800 screen the 1024x600 window is centred: (1280 - 1024) / 2 = 128 and (800 - 600)
  // / 2 = 100.
  EXPECT_EQ(TfrmMain::InitialBounds(QRect(0, 0, 1280, 800)), (main_bounds{128, 100, 1024, 600}));
  TfrmMain& w = Open({In("a.mkv")});
  EXPECT_EQ(w.minimumSize(), QSize(850, 560));
  // The list's client area made 1000 pixels wide.
  w.resize(w.width() + 1000 - w.List()->viewport()->width(), 600);
  QApplication::processEvents();
  ASSERT_EQ(w.List()->viewport()->width(), 1000);
  std::vector<int> widths;
  for (int i = 0; i < 7; ++i) widths.push_back(w.List()->header()->sectionSize(i));
  // The seven widths add up to 959, so they are not expected to fill the whole 1000-pixel client
  // area.
  EXPECT_EQ(widths, (std::vector<int>{230, 120, 122, 115, 180, 72, 120}));
  QStringList captions;
  for (int i = 0; i < w.List()->model()->columnCount(); ++i)
    captions << w.List()->model()->headerData(i, Qt::Horizontal).toString();
  EXPECT_EQ(captions.join(QLatin1Char('|')),
            QStringLiteral("Input File|Duration|Input Video Format|Input Audio Format|"
                           "Output File Name|Output Size|Status"));
  // Controls anchored right keep their distance to the right edge.
  EXPECT_EQ(w.Button("btnExit_")->geometry().right(), w.width() - 11);

  // At the minimum width every toolbar button stays whole and reachable: Tutorials beside
  // Pause, not under it (the gallery keeps the picture at both ratios).
  w.resize(850, 600);
  QApplication::processEvents();
  EXPECT_TRUE(w.Button("btnTutorials_")->isVisible());
  // Tutorials must begin at least 10 pixels to the right of Pause's right edge.
  EXPECT_GE(w.Button("btnTutorials_")->x(), w.Button("btnPause_")->geometry().right() + 10);
  EXPECT_EQ(w.Button("btnExit_")->geometry().right(), w.width() - 11);
  // Saves gallery pictures at device pixel ratios 1.0 and 2.0.
  for (const qreal ratio : {1.0, 2.0}) Gallery_Save(w, QStringLiteral("main-narrowest"), ratio);
}

TEST_F(MainForm, RowsAndMoveCommandsFollowTheSelection) {
  TfrmMain& w = Open({In("a.mkv"), In("b.mkv"), In("c.mkv")});
  ASSERT_EQ(w.Driver().Files().Count(), 3);
  EXPECT_FALSE(w.AdPanel()->isVisible());
  EXPECT_TRUE(w.List()->isVisible());
  // The input cell shows the file name alone, indented by two spaces, not the full path.
  EXPECT_EQ(Cell(0, 0), QStringLiteral("  a.mkv"));
  // This text comes from the video stream line in ProbeText: codec, frame size and frame rate,
  // joined by a comma and two spaces.
  EXPECT_EQ(Cell(0, 2), QStringLiteral("h264,  640x360,  25 fps"));
  EXPECT_EQ(Cell(0, 6), QStringLiteral("Convert"));

  // Each case pairs a selection with the expected enabled state of Move Up and Move Down.
  struct move_case {
    std::set<int> rows;
    bool up, down;
  };
  // With three rows, Up is disabled when the top row is selected and Down when the bottom row is.
  // {0, 2} touches both ends and disables both; {0, 1} touches only the top.
  const std::vector<move_case> cases = {
      {{0}, false, true}, {{0, 2}, false, false}, {{1}, true, true},
      {{2}, true, false}, {{0, 1}, false, true},
  };
  for (const auto& c : cases) {
    Select(c.rows);
    // Streaming the first selected row identifies the failing case in the test output.
    EXPECT_EQ(Enabled(main_action::move_up), c.up) << *c.rows.begin();
    EXPECT_EQ(Enabled(main_action::move_down), c.down) << *c.rows.begin();
  }

  // Moving keeps the moved rows selected.
  Select({1, 2});
  // Moving rows 1 and 2 (b, c) up gives b, c, a. The selection follows to rows 0 and 1, so Up
  // becomes disabled and Down stays enabled.
  w.Action(main_action::move_up)->trigger();
  EXPECT_EQ(Inputs(), (std::vector<std::string>{In("b.mkv"), In("c.mkv"), In("a.mkv")}));
  EXPECT_FALSE(Enabled(main_action::move_up));
  EXPECT_TRUE(Enabled(main_action::move_down));

  // A trimmed file shows its selected length.
  w.Driver().Files().Item(2).SetStart(4);
  // The item was changed directly on the driver, so the list is repainted before its cells are
  // read.
  w.RepaintList();
  // After the move, row 2 holds a.mkv. A start at 4 seconds in a 10-second probe leaves 6 seconds,
  // shown with the "(sel)" mark.
  EXPECT_EQ(Cell(2, 1), QStringLiteral("6 sec (sel)"));
  EXPECT_EQ(Cell(1, 1), QStringLiteral("10 sec"));
}

TEST_F(MainForm, DroppedFilesAreAddedInDropOrder) {
  TfrmMain& w = Open();
  // The drag events only point to this mime data; the test deletes it itself once the drop is
  // over.
  auto* mime = new QMimeData;
  mime->setUrls({QUrl::fromLocalFile(QString::fromStdString(In("c.mkv"))),
                 QUrl::fromLocalFile(QString::fromStdString(In("a.mkv"))),
                 QUrl::fromLocalFile(QString::fromStdString(In("b.mkv")))});
  QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, mime, Qt::LeftButton, {});
  QApplication::sendEvent(&w, &enter);
  // The enter event must be accepted, or the drop that follows would not be delivered as a drop.
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(300, 300), Qt::CopyAction, mime, Qt::LeftButton, {});
  QApplication::sendEvent(&w, &drop);
  // Adding runs through the driver over later event-loop turns, so the count is polled rather than
  // read at once.
  EXPECT_EVENTUALLY(w.Driver().Files().Count() == 3);
  // Files are added in the order they were dropped, c, a, b, not sorted by name.
  EXPECT_EQ(Inputs(), (std::vector<std::string>{In("c.mkv"), In("a.mkv"), In("b.mkv")}));
  // The last added row becomes the current one.
  EXPECT_EQ(w.SelectedRow(), 2);
  delete mime;
}

TEST_F(MainForm, RemovalKeepsTheCurrentRowInRange) {
  TfrmMain& w = Open({In("a.mkv"), In("b.mkv"), In("c.mkv"), In("d.mkv")});
  // A done row and a done-earlier row are set up so that the "converted" removal later has rows to
  // match.
  w.Driver().Files().Item(1).status = status_done;
  w.Driver().Files().Item(3).status = status_done_earlier;
  Select({3});
  // Deleting the last of four rows moves the current row to the new last row, 2.
  w.Action(main_action::input_delete_selected)->trigger();
  EXPECT_EQ(w.Driver().Files().Count(), 3);
  EXPECT_EQ(w.SelectedRow(), 2);
  EXPECT_EQ(w.List()->GetItemCount(), 3);
  // The removal menu's entries are the same removal with another rule.
  MainRows_Remove(w.Driver().Files(), main_removal::converted, nullptr, 2);
  w.SetRowCount(w.Driver().Files().Count());
  EXPECT_EQ(Inputs(), (std::vector<std::string>{In("a.mkv"), In("c.mkv")}));
  // The old current row, 2, is now out of range, so it is expected to fall back to 1, the new last
  // row.
  EXPECT_EQ(w.SelectedRow(), 1);
  Select({0, 1});
  w.Action(main_action::input_delete_selected)->trigger();
  // Removing every row leaves no current row (-1), brings the picture back and disables Convert.
  EXPECT_EQ(w.SelectedRow(), -1);
  EXPECT_TRUE(w.AdPanel()->isVisible());
  EXPECT_FALSE(Enabled(main_action::convert));
}

TEST_F(MainForm, PlayAndExploreReportMissingFiles) {
  TfrmMain& w = Open({In("a.mkv")});
  // The input is deleted after it was added, so the row stays but its file is gone.
  std::filesystem::remove(Root() + "in/a.mkv");
  w.Action(main_action::input_play)->trigger();
  // With no output path set yet, Output Play stays disabled.
  EXPECT_FALSE(Enabled(main_action::output_play));
  w.Driver().Files().Item(0).SetOutputPath(Out() + "gone.mp4");
  // RefreshActions re-evaluates the enabled states after the output path changed underneath the
  // window.
  w.RefreshActions();
  w.Action(main_action::output_play)->trigger();
  // Explore actions are expected to add no message: the two texts come from the two Play actions.
  // Explore still reaches the desktop's "shown" list twice, while "opened" stays empty.
  w.Action(main_action::output_explore)->trigger();
  w.Action(main_action::input_explore)->trigger();
  EXPECT_EQ(messages.texts, (std::vector<std::string>{
                                "Input file not found. Could be it was deleted or renamed.",
                                "Output file not found. Could be it was deleted or renamed."}));
  EXPECT_TRUE(desktop.opened.empty());
  EXPECT_EQ(desktop.shown.size(), 2u);
}

TEST_F(MainForm, PlayAndExploreSayWhenNoProgramCanOpenTheTarget) {
  TfrmMain& w = Open({In("a.mkv")});
  // The recording desktop now reports that no program handles the file, so Play and Explore should
  // each show the same "no program" text.
  desktop.handler_found = false;
  w.Action(main_action::input_play)->trigger();
  w.Action(main_action::input_explore)->trigger();
  EXPECT_EQ(messages.texts, (std::vector<std::string>{Shell_NoProgramText(In("a.mkv")),
                                                      Shell_NoProgramText(In("a.mkv"))}));
}

TEST_F(MainForm, AFailedRowTellsWhyInItsStatusTooltipAndMenu) {
  TfrmMain& w = Open({In("a.mkv"), In("b.mkv")});
  file_item& failed = w.Driver().Files().Item(1);
  failed.status = status_error;
  failed.reason = "No space left on device";
  w.RepaintList();
  QAbstractItemModel* model = w.List()->model();
  // Status is the last column, whatever the column count.
  const int status_column = model->columnCount() - 1;
  EXPECT_EQ(model->data(model->index(1, status_column), Qt::DisplayRole).toString(),
            QStringLiteral("ERROR"));
  EXPECT_EQ(model->data(model->index(1, status_column), Qt::ToolTipRole).toString(),
            QStringLiteral("No space left on device"));
  // A row that did not fail has no tooltip at all, an invalid QVariant rather than an empty
  // string.
  EXPECT_FALSE(model->data(model->index(0, status_column), Qt::ToolTipRole).isValid());
  // What "Why did this fail?" shows: the file, then its reason; nothing for a good row.
  EXPECT_EQ(MainRow_FailureText(w.Driver().Files(), 1),
            In("b.mkv") + "\r\n\r\nNo space left on device");
  EXPECT_EQ(MainRow_FailureText(w.Driver().Files(), 0), "");
}

TEST_F(MainForm, BatchKeepsExploreAndAsksBeforeStopping) {
  // The slow script gives 30 progress lines, enough for the callback to act while the encoder
  // still runs.
  Script("slow", ProgressText(30));
  Rules({"^-i \tav10\t1", "^-y\tslow\t0\toutput=last;chunk=line;delay_ms=40"});
  TfrmMain& w = Open({In("a.mkv"), In("b.mkv")});
  w.activateWindow();
  // The window must be active for the Esc key click below to reach the focused list.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  // The one queued answer, Yes, accepts "Stop current conversion?".
  messages.answers = {msg_result_yes};
  bool checked = false;
  WhenEncoderRuns([&] {
    checked = true;
    EXPECT_EQ(w.WindowMode(), window_mode_converting);
    EXPECT_TRUE(w.ProgressPanel()->isVisible());
    EXPECT_TRUE(w.ShutdownBox()->isVisible());
    EXPECT_FALSE(Enabled(main_action::convert));
    EXPECT_FALSE(Enabled(main_action::input_delete_selected));
    EXPECT_TRUE(w.windowTitle().endsWith(QStringLiteral("%) Flenmark")));
    // Both Explore actions stay usable during a batch and reach the desktop twice.
    w.Action(main_action::input_explore)->trigger();
    w.Action(main_action::output_explore)->trigger();
    EXPECT_EQ(desktop.shown.size(), 2u);
    // Esc where the user presses it: in the list, which has the focus.
    QTest::keyClick(w.List(), Qt::Key_Escape);
  });
  // The output dialog installed by Open sets the scratch out folder and returns `start`, true by
  // default, so the batch begins.
  w.Action(main_action::convert)->trigger();
  WaitIdle();
  EXPECT_TRUE(checked);
  ASSERT_FALSE(messages.texts.empty());
  EXPECT_EQ(messages.texts[0], "Stop current conversion?");
  // Only the file being converted becomes interrupted; the second file never starts and keeps its
  // Convert status.
  EXPECT_EQ(w.Driver().Files().Item(0).status, status_interrupted);
  EXPECT_EQ(w.Driver().Files().Item(1).status, status_convert);
  EXPECT_EQ(w.WindowMode(), window_mode_idle);
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Flenmark 2015 - Portable"));
  EXPECT_EQ(w.ValueLabel(progress_label::remaining)->text(),
            QStringLiteral("Conversion interrupted"));
  EXPECT_TRUE(w.Button("btnHideProgress_")->isVisible());
  EXPECT_FALSE(w.ShutdownBox()->isVisible());
  EXPECT_EQ(w.BalloonText(), "Stopped. No files converted.");
  // The interrupted file leaves nothing behind in the output folder.
  EXPECT_TRUE(std::filesystem::is_empty(Out()));
}

TEST_F(MainForm, FinishedBatchShowsTheBalloonAndCloseSavesOnce) {
  // The audio-only probe a20 is the one used for this file, so the batch encodes 20 seconds of
  // audio.
  Rules({"^-i \ta20\t1", "^-y\tok\t0\toutput=last"});
  Script("ok", ProgressText(20));
  TfrmMain& w = Open({In("a.wav")});
  w.Core().Settings().SetAutoExplore(false);
  w.Action(main_action::convert)->trigger();
  WaitIdle();
  EXPECT_EQ(w.Driver().Files().Item(0).status, status_done);
  EXPECT_EQ(w.BalloonText(),
            "Done. Click the right-hand set of Play / Explore buttons to view the new files.");
  EXPECT_EQ(Cell(0, 6), QStringLiteral("Done"));
  EXPECT_TRUE(w.BalloonVisible());
  // Hiding the panel hides the balloon with it.
  w.Action(main_action::hide_progress)->trigger();
  EXPECT_FALSE(w.ProgressPanel()->isVisible());
  EXPECT_FALSE(w.BalloonVisible());
  // close() succeeds when idle, and the settings are saved under the scratch Data folder that
  // Where() points to.
  EXPECT_TRUE(w.close());
  EXPECT_TRUE(std::filesystem::exists(Root() + "Data/config.xml"));
}

TEST_F(MainForm, TheProgressPanelAfterAQuickBatchAndAfterOneThatFailedAtOnce) {
  Rules({"^-i \tav10\t1", "^-y\tok\t0\toutput=last"});
  Script("ok", ProgressText(10));
  TfrmMain& w = Open({In("a.mkv"), In("b.mkv")});
  w.Core().Settings().SetAutoExplore(false);
  w.Action(main_action::convert)->trigger();
  WaitIdle();
  // The second file done means the whole batch has finished.
  ASSERT_EQ(w.Driver().Files().Item(1).status, status_done);
  // However short the batch, its time is told ("0 sec" below a second).
  EXPECT_EQ(w.ValueLabel(progress_label::elapsed)->text().toStdString(),
            Duration_ToText(w.Driver().Elapsed(), false));
  EXPECT_EQ(w.ValueLabel(progress_label::remaining)->text(), QStringLiteral("Conversion finished"));
  for (const qreal ratio : {1.0, 2.0}) Gallery_Save(w, QStringLiteral("main-batch-done"), ratio);

  // An output folder that takes no file fails every file before its encoder starts: the panel
  // names the last file tried, not "Initializing...".
  form->output_dialog = [](output_format_rec& rec) {
    // /sys/ is a folder that takes no output file.
    rec.folder = "/sys/";
    return true;
  };
  messages.answers = {msg_result_yes};  // convert them again
  w.Action(main_action::convert)->trigger();
  WaitIdle();
  // Both files fail; the input label keeps the last one tried (b.mkv), the output label is empty,
  // and elapsed time is still shown.
  ASSERT_EQ(w.Driver().Files().Item(1).status, status_error);
  EXPECT_EQ(w.ValueLabel(progress_label::input)->text().toStdString(), In("b.mkv"));
  EXPECT_EQ(w.ValueLabel(progress_label::output)->text(), QString());
  EXPECT_FALSE(w.ValueLabel(progress_label::elapsed)->text().isEmpty());
  for (const qreal ratio : {1.0, 2.0}) Gallery_Save(w, QStringLiteral("main-batch-failed"), ratio);
}

TEST_F(MainForm, CloseDuringBatchFollowsTheCloseRequest) {
  Script("slow", ProgressText(30));
  Rules({"^-i \tav10\t1", "^-y\tslow\t0\toutput=last;chunk=line;delay_ms=40"});
  TfrmMain& w = Open({In("a.mkv")});
  // First No: the batch goes on; then Yes: it stops and the window closes by itself.
  messages.answers = {msg_result_no, msg_result_yes};
  bool first_refused = false;
  WhenEncoderRuns([&] {
    // The first close asks "Abort current operation and exit?" and gets No, so close() returns
    // false. The second close is queued so that it runs from the event loop after this callback
    // returns, and gets Yes.
    first_refused = !w.close();
    QMetaObject::invokeMethod(
        &w, [&] { w.close(); }, Qt::QueuedConnection);
  });
  w.Action(main_action::convert)->trigger();
  WaitIdle();
  EXPECT_TRUE(first_refused);
  EXPECT_EQ(messages.texts[0], "Abort current operation and exit?");
  EXPECT_EQ(w.Driver().Files().Item(0).status, status_interrupted);
  // The window hides itself once the stopped batch has wound down.
  EXPECT_EVENTUALLY(!w.isVisible());
  EXPECT_TRUE(std::filesystem::exists(Root() + "Data/config.xml"));
}

TEST_F(MainForm, ScrollingAsksOnlyForVisibleRows) {
  TfrmMain& w = Open({In("a.mkv")});
  std::set<int> asked;
  // Keeps the window's own row filler and wraps it, so that every row the view asks for is
  // recorded and still filled.
  auto fill = w.List()->on_get_data;
  w.List()->on_get_data = [&](KestListView& v, KestListViewData& row) {
    asked.insert(row.index);
    fill(v, row);
  };
  // 100000 rows exist only as a count; data is fetched per painted row.
  w.SetRowCount(100000);
  w.List()->verticalScrollBar()->setValue(w.List()->verticalScrollBar()->maximum() / 2);
  // Clears what the count change and the scroll asked for, so only the repaint is measured.
  asked.clear();
  w.List()->viewport()->repaint();
  // Only the rows on screen around the middle should be asked for: more than 5, far fewer than
  // 100000.
  EXPECT_GT(asked.size(), 5u);
  EXPECT_LT(asked.size(), 100u);
  // Brings the count back to the driver's single file before the window is torn down.
  w.SetRowCount(1);
}

TEST_F(MainForm, MissingEncoderIsReportedAndClosesTheWindow) {
  // The fixture's constructor sets encoder_path again, so this missing path affects this test
  // only.
  encoder_path = Root() + "no-such-encoder";
  std::vector<std::string> boxes;
  // Error boxes are captured while the window opens, and the previous handler is restored right
  // after.
  auto previous = SetErrorShowHandler([&](const std::string& t) { boxes.push_back(t); });
  TfrmMain& w = Open({In("a.mkv")});
  SetErrorShowHandler(previous);
  // The plain system box (not the themed dialog) names the encoder and how to install it.
  EXPECT_TRUE(messages.texts.empty());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("\"ffmpeg\" was not found"), std::string::npos);
  EXPECT_NE(boxes[0].find("Install"), std::string::npos);
  EXPECT_EVENTUALLY(!w.isVisible());
  // The window closes on its own and adds none of the files it was given.
  EXPECT_EQ(w.Driver().Files().Count(), 0);
}

TEST_F(MainForm, FoldersFromTheCommandLineAddFolderAndDrop) {
  // Hidden files, a hidden folder, a temp-named file and a text file are mixed in with media
  // files; only b2, b10 and Sub/c.mkv are expected to be added.
  for (const char* name :
       {"Album/b10.mkv", "Album/b2.mkv", "Album/.hidden.mkv", "Album/_flmk_output.tmp",
        "Album/notes.txt", "Album/Sub/c.mkv", "Album/.cache/d.mkv", "Empty/readme.txt"}) {
    std::filesystem::create_directories(std::filesystem::path(Root() + "in/" + name).parent_path());
    In(name);
  }
  // b2 comes before b10, a numeric order rather than a character order, and the subfolder's file
  // follows the folder's own files.
  const std::vector<std::string> album = {Root() + "in/Album/b2.mkv", Root() + "in/Album/b10.mkv",
                                          Root() + "in/Album/Sub/c.mkv"};
  // Named on the command line.
  TfrmMain& w = Open({Root() + "in/Album"});
  EXPECT_EVENTUALLY(w.Driver().Files().Count() == 3);
  EXPECT_EQ(Inputs(), album);
  EXPECT_TRUE(messages.texts.empty());

  // "Add Folder..." (Ctrl+Shift+O) starts in the last input folder and adds the folder's files.
  EXPECT_EQ(MainAction_Info(main_action::input_open_folder).caption, "Add Folder...");
  std::vector<std::string> asked;
  // The chooser receives the starting folder and writes the chosen one back; returning true
  // accepts the choice.
  w.select_folder = [&](std::string& folder) {
    asked.push_back(folder);
    folder = Root() + "in/Album/Sub/";
    return true;
  };
  w.Core().Settings().SetLastInputFolder(Root() + "in/");
  QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
  // Sub/c.mkv is already in the list, yet the count grows to 4: adding a folder again appends its
  // file a second time.
  EXPECT_EVENTUALLY(w.Driver().Files().Count() == 4);
  EXPECT_EQ(asked, (std::vector<std::string>{Root() + "in/"}));
  EXPECT_EQ(Inputs().back(), Root() + "in/Album/Sub/c.mkv");
  // After choosing Sub/, the stored last input folder becomes its parent, Album/.
  EXPECT_EQ(w.Core().Settings().LastInputFolder(), Root() + "in/Album/");

  // A cancelled choice adds nothing; a folder without media files says so. (The window takes
  // a drop once the adding has ended.)
  EXPECT_EVENTUALLY(!w.Driver().Busy());
  w.select_folder = [](std::string&) { return false; };
  w.Action(main_action::input_open_folder)->trigger();
  // A cancelled chooser adds nothing.
  EXPECT_EQ(w.Driver().Files().Count(), 4);
  auto* mime = new QMimeData;
  mime->setUrls({QUrl::fromLocalFile(QString::fromStdString(Root() + "in/Empty")),
                 QUrl::fromLocalFile(QString::fromStdString(Root() + "in/Album/Sub"))});
  QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, mime, Qt::LeftButton, {});
  QApplication::sendEvent(&w, &enter);
  QDropEvent drop(QPointF(300, 300), Qt::CopyAction, mime, Qt::LeftButton, {});
  QApplication::sendEvent(&w, &drop);
  // The drop adds Sub/c.mkv once more, and the Empty folder adds nothing but a single message
  // naming it.
  EXPECT_EVENTUALLY(w.Driver().Files().Count() == 5);
  EXPECT_EVENTUALLY(messages.texts.size() == 1u);
  EXPECT_NE(messages.texts[0].find(Root() + "in/Empty/ (no media files in this folder)"),
            std::string::npos)
      << messages.texts[0];
  delete mime;
}

namespace {

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, since the
// stream yields no characters.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST_F(MainForm, SignalCloseDuringBatchAsksNothingRemovesTheTempAndSaves) {
  Script("slow", ProgressText(30));
  Rules({"^-i \tav10\t1", "^-y\tslow\t0\toutput=last;chunk=line;delay_ms=40"});
  TfrmMain& w = Open({In("a.mkv"), In("b.mkv")});
  std::string temp;
  WhenEncoderRuns([&] {
    // The temp path is taken while the encoder writes it, so the test can check afterwards that it
    // was removed.
    temp = w.Driver().RunningTemp();
    // What SIGTERM and SIGHUP lead to.
    w.CloseBySignal();
  });
  w.Action(main_action::convert)->trigger();
  WaitIdle();
  ASSERT_FALSE(temp.empty());
  // A signal close asks nothing; if a message did appear, the first one is printed.
  EXPECT_TRUE(messages.texts.empty()) << messages.texts.front();
  EXPECT_EQ(w.Driver().Files().Item(0).status, status_interrupted);
  EXPECT_EQ(w.Driver().Files().Item(1).status, status_convert);
  EXPECT_FALSE(std::filesystem::exists(temp));
  EXPECT_EVENTUALLY(!w.isVisible());
  const std::string saved = ReadAll(Root() + "Data/config.xml");
  // The settings were saved on the way out, including the output folder set by Open.
  EXPECT_NE(saved.find("<LastOutputFolder type=\"str\">" + Out() + "<"), std::string::npos);
}

TEST_F(MainForm, SignalCloseCancelsAnOpenQuestionOrDialogAndStartsNothing) {
  TfrmMain& w = Open({In("a.mkv"), In("b.mkv")});
  WaitIdle();
  // One row already done makes Convert ask "Convert them again?" before starting.
  w.Driver().Files().Item(0).status = status_done;
  // SIGTERM while "Convert them again?" is open: answered as cancelled (No), and no batch
  // starts for the other file.
  messages.while_open = [&](msg_dlg_rec&) { w.CloseBySignal(); };
  w.Action(main_action::convert)->trigger();
  // Cleared so that no later message triggers another signal close.
  messages.while_open = nullptr;
  EXPECT_EQ(messages.texts,
            std::vector<std::string>{"Some files were already converted. Convert them again?"});
  // The cancelled question starts no batch, and the other file keeps its Convert status.
  EXPECT_FALSE(w.Driver().Busy());
  EXPECT_EQ(w.Driver().Files().Item(1).status, status_convert);
  EXPECT_EVENTUALLY(!w.isVisible());
  // Nothing new is added after it either (a second start's files go to its own window).
  w.Driver().AddFiles({In("c.mkv")});
  EXPECT_EQ(w.Driver().Files().Count(), 2);
}

TEST_F(MainForm, SignalCloseEndsAModalDialog) {
  TfrmMain& w = Open({In("a.mkv")});
  WaitIdle();
  int result = -1;
  // The dialog is opened from a timer so that its exec() runs inside the event loop that
  // EXPECT_EVENTUALLY turns. The inner timer then fires inside the dialog's own nested loop, while
  // it is modal.
  QTimer::singleShot(0, &w, [&] {
    QDialog dialog(&w);
    QTimer::singleShot(0, &dialog, [&] { w.CloseBySignal(); });
    result = dialog.exec();
  });
  // The signal close ends the modal dialog as rejected, then hides the window.
  EXPECT_EVENTUALLY(result == QDialog::Rejected);
  EXPECT_EVENTUALLY(!w.isVisible());
}

TEST_F(MainForm, CustomFormatsAndDialogChoicesAreSavedAsSoonAsMade) {
  TfrmMain& w = Open({In("a.mkv")});
  const std::string file = Root() + "Data/config.xml";
  // The first start wrote the file already.
  ASSERT_TRUE(std::filesystem::exists(file));
  std::string while_open;
  w.output_dialog = [&](output_format_rec& rec) {
    // A copy of the first profile is marked as a custom, non-built-in profile and added to the
    // list. profiles_changed then reports the change, and the file is read back while the dialog
    // is still open.
    auto item = std::make_unique<profile_item>();
    Profile_CopyData(*item, *ProfileList_Get(*rec.profiles, 0));
    item->data.is_builtin = 0;
    item->data.preset.category = kCategoryCustom;
    item->data.SetDescription("Made Just Now");
    rec.profile_index = ProfileList_AddCustom(*rec.profiles, std::move(item));
    rec.profiles_changed();
    while_open = ReadAll(file);
    rec.folder = Root() + "chosen/";
    return false;  // "Close": the choices still stand
  };
  // The dialog returns false, so no batch starts, but the chosen profile and folder are still
  // expected in the saved settings.
  w.Action(main_action::convert)->trigger();
  // On disk while the dialog was still open, as a kill would find it.
  EXPECT_NE(while_open.find("Made Just Now"), std::string::npos);
  const std::string after = ReadAll(file);
  EXPECT_NE(after.find("<LastOutputFolder type=\"str\">" + Root() + "chosen/<"), std::string::npos);
  EXPECT_NE(after.find("<LastProfileDesc type=\"str\">Made Just Now<"), std::string::npos);
  // Only a started batch names a folder as written to.
  EXPECT_EQ(after.find("chosen/&#10;"), std::string::npos);
}

TEST_F(MainForm, HandedOverFilesAreAddedOnceTheWindowIsIdle) {
  Script("slow", ProgressText(30));
  Rules({"^-i \tav10\t1", "^-y\tslow\t0\toutput=last;chunk=line;delay_ms=10"});
  TfrmMain& w = Open({In("a.mkv")});
  const std::string later = In("b.mkv");
  int during = -1;
  WhenEncoderRuns([&] {
    // Files handed over while the batch runs are kept aside, and the list still has one row.
    w.TakeHandedFiles({later});
    during = w.Driver().Files().Count();
  });
  w.Action(main_action::convert)->trigger();
  WaitIdle();
  EXPECT_EQ(during, 1);  // the list does not change under a running batch
  EXPECT_EVENTUALLY(w.Driver().Files().Count() == 2);
  EXPECT_EQ(Inputs().back(), later);
  // Idle: added at once, as a drop would.
  w.TakeHandedFiles({In("c.mkv")});
  // When idle, a handed file is added the way a drop is, through the driver's adding.
  EXPECT_EVENTUALLY(w.Driver().Files().Count() == 3);
}

TEST_F(MainForm, StartReportsDamagedSettingsOnceAndRemovesOnlyOrphanedTemps) {
  const std::string old = Root() + "old/";
  std::filesystem::create_directories(old);
  // A run that was killed left a temporary file in a folder it wrote to; another conversion
  // is writing its own there right now.
  std::ofstream(old + "_flmk_output.tmp") << "half";
  // The first temp name is taken by the leftover file, so the live claim gets the _2 name beside
  // it.
  temp_claim live = Output_ClaimTemp(old + "_flmk_output.tmp");
  ASSERT_EQ(live.path(), old + "_flmk_output_2.tmp");
  {
    // Settings are written with the old folder noted as one that was written to, so the next start
    // looks there for leftover temps.
    auto profiles = ProfileList_Create();
    app_settings s;
    s.Load(Where(), *profiles);
    s.NoteWrittenFolder(old);
    s.Save(Where(), *profiles);
  }
  TfrmMain& first = Open();
  EXPECT_TRUE(messages.texts.empty());
  // The leftover temp is removed, but the one claimed by the live conversion is kept.
  EXPECT_FALSE(std::filesystem::exists(old + "_flmk_output.tmp"));
  EXPECT_TRUE(std::filesystem::exists(live.path()));
  EXPECT_TRUE(first.close());

  // Now the settings file is damaged.
  const std::string file = Root() + "Data/config.xml";
  std::string text = ReadAll(file);
  // The inserted element's text contains a bare "<", so the file is no longer well-formed XML.
  text.insert(text.find("</Settings>"), "<Broken type=\"str\">a<b</Broken>");
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  TfrmMain& w = Open();
  // The damage is reported once, naming the path where the damaged file was kept aside.
  ASSERT_EQ(messages.texts.size(), 1u);
  const std::string aside = w.Core().Settings().KeptAside();
  EXPECT_NE(messages.texts[0].find("\"" + aside + "\""), std::string::npos) << messages.texts[0];
  // What was read before the damage is used: every setting here.
  EXPECT_NE(messages.texts[0].find("settings read before the damage are in use"), std::string::npos)
      << messages.texts[0];
  // The written-folder list, which was read before the damaged element, is still in use.
  ASSERT_FALSE(w.Core().Settings().WrittenFolders().empty());
  EXPECT_EQ(w.Core().Settings().WrittenFolders().front(), old);
  // The kept-aside copy holds the damaged text byte for byte, and it is unchanged after closing.
  // Closing adds no second message.
  EXPECT_EQ(ReadAll(aside), text);
  EXPECT_TRUE(w.close());
  EXPECT_EQ(ReadAll(aside), text);
  EXPECT_EQ(messages.texts.size(), 1u);
}

// By keyboard: Tab follows the layout (toolbar, list, progress panel, bottom buttons), the
// focus goes from Convert to Stop as a batch starts and back to Convert as it ends, and the
// progress panel's values read with their captions.
TEST_F(MainForm, KeyboardFocusFollowsTheLayoutAndTheBatch) {
  Script("slow", ProgressText(30));
  Rules({"^-i \tav10\t1", "^-y\tslow\t0\toutput=last;chunk=line;delay_ms=20"});
  TfrmMain& w = Open({In("a.mkv"), In("b.mkv")});
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  std::vector<std::string> order;
  QWidget* at = w.Button("btnAdd_");
  // The walk is bounded to 500 steps and stops when the chain comes back to Add, so a focus chain
  // that never cycles back cannot loop forever.
  for (int i = 0; i < 500 && at; ++i) {
    // (Tutorials gives way in a narrow window.)
    if (at->isVisible() && at->isEnabled() && (at->focusPolicy() & Qt::TabFocus) &&
        at->objectName() != QStringLiteral("btnTutorials_"))
      order.push_back(at->objectName().toStdString());
    at = at->nextInFocusChain();
    if (at == w.Button("btnAdd_")) break;
  }
  // The progress panel's buttons come after the list; Move Down is missing because the last row is
  // current.
  const std::vector<std::string> expected = {
      "btnAdd_",       "btnRemove_",       "btnConvert_",      "btnBuyBeer_", "btnExit_",
      "lstFiles",      "btnMoveUp_",       "btnInputAdjust_",  // the last row is current
      "btnInputPlay_", "btnInputExplore_", "btnOutputExplore_"};
  EXPECT_EQ(order, expected);

  kx_themed_button* convert = w.Button("btnConvert_");
  kx_themed_button* stop = w.Button("btnStop_");
  // Convert has the focus before the batch, so the test can see the focus move to Stop and back.
  convert->setFocus(Qt::TabFocusReason);
  std::string during;
  WhenEncoderRuns([&] {
    if (QWidget* f = QApplication::focusWidget()) during = f->objectName().toStdString();
    // The label's accessible name starts with its caption and goes on with the value, so it is
    // longer than the 16-character caption.
    EXPECT_EQ(w.ValueLabel(progress_label::profile)->accessibleName().left(16),
              QStringLiteral("Output profile: "));
    EXPECT_GT(w.ValueLabel(progress_label::profile)->accessibleName().size(), 16);
    stop->setFocus(Qt::TabFocusReason);
    messages.answers = {msg_result_yes};
    QTest::keyClick(stop, Qt::Key_Space);  // Space on the focused Stop button asks, then stops
  });
  // Space on the focused Convert button starts the batch, as a click would.
  QTest::keyClick(convert, Qt::Key_Space);
  WaitIdle();
  EXPECT_EQ(during, "btnStop_");
  ASSERT_FALSE(messages.texts.empty());
  EXPECT_EQ(messages.texts[0], "Stop current conversion?");
  // When the batch ends, the focus returns to Convert.
  EXPECT_EQ(QApplication::focusWidget(), convert);
}
