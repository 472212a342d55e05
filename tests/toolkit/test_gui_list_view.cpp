/*
 * Checks a list view whose rows the owner fills on request. The fixture adds three columns and
 * answers each on_get_data request with a made-up file name and two sub-items, recording every
 * requested row index in asked_ and counting on_selection_changed notices. Tests drive the view
 * through SetItemCount, SelectRange, clicks and keys, and read the results back through Qt's
 * model, header and selection model. asked_ lets a test bound how many rows were requested, for
 * example only the visible ones among 100000.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTest>
#include <set>

#include "toolkit/gui_list_view.h"
#include "toolkit/gui_themed_control.h"

namespace {

class ListView : public testing::Test {
 protected:
  // The view is shown and exposed before any test runs, so visualRect, clicks and grabs work on
  // real geometry.
  void SetUp() override {
    view_.resize(420, 240);
    for (const char* caption : {"Input File", "Duration", "Status"})
      view_.AddColumn(QString::fromLatin1(caption), 120, 0);
    view_.on_get_data = [this](KestListView&, KestListViewData& row) {
      asked_.push_back(row.index);
      row.caption = "file" + std::to_string(row.index) + ".mkv";
      // Odd rows read "Done" and even rows "Convert", for example row 3 is "Done".
      row.sub_items = {"0:01:00", row.index % 2 ? "Done" : "Convert"};
    };
    view_.on_selection_changed = [this](KestListView&) { ++notices_; };
    view_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view_));
  }

  // Reading a cell through the model is what makes the view call on_get_data.
  QString Text(int row, int column = 0) {
    return view_.model()->data(view_.model()->index(row, column)).toString();
  }

  // The centre of the row's first cell, used as the click point.
  QPoint RowPoint(int row) { return view_.visualRect(view_.model()->index(row, 0)).center(); }

  void ClickRow(int row, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(view_.viewport(), Qt::LeftButton, modifiers, RowPoint(row));
  }

  // Sorted, because the selection model lists rows in no fixed order.
  std::vector<int> Selected() {
    std::vector<int> rows;
    for (const QModelIndex& i : view_.selectionModel()->selectedRows()) rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  KestListView view_;
  std::vector<int> asked_;
  int notices_ = 0;
};

}  // namespace

TEST_F(ListView, OwnerFillsTheRows) {
  view_.SetItemCount(4);
  EXPECT_EQ(Text(3), QStringLiteral("file3.mkv"));
  EXPECT_EQ(Text(3, 1), QStringLiteral("0:01:00"));
  EXPECT_EQ(Text(3, 2), QStringLiteral("Done"));
  EXPECT_EQ(view_.model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Status"));
  // One request serves all columns of a row.
  asked_.clear();
  Text(2, 0);
  Text(2, 1);
  Text(2, 2);
  // Three reads of one row's columns must lead to a single request for row 2.
  EXPECT_EQ(asked_, std::vector<int>{2});

  // A column takes exactly the width it is given, however narrow, and keeps it when the
  // count changes.
  for (const int width : {250, 7, 1, 0}) {
    view_.SetColumnWidth(1, width);
    // Changing the count must not reset the width just set, even 1 or 0.
    view_.SetItemCount(view_.GetItemCount() + 1);
    EXPECT_EQ(view_.header()->sectionSize(1), width);
  }
}

TEST_F(ListView, ACaptionThatDoesNotFitItsColumnEndsInAnEllipsis) {
  // The caption as the header paints it: its style option, read through QHeaderView's own
  // (virtual) member.
  struct header_access : QHeaderView {
    using QHeaderView::initStyleOptionForIndex;
  };
  auto painted = [this](int column) {
    QStyleOptionHeaderV2 option;
    option.initFrom(view_.header());
    (view_.header()->*&header_access::initStyleOptionForIndex)(&option, column);
    return option.text;
  };
  const int margin =
      view_.header()->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, view_.header());
  const QFontMetrics metrics(view_.header()->font());
  const QString caption = QStringLiteral("Duration");
  const QChar ellipsis(0x2026);
  for (const int width : {200, 45, 20}) {
    SCOPED_TRACE(width);
    view_.SetColumnWidth(1, width);
    const QString shown = painted(1);
    // The caption fits when its advance is at most the width less the header margin on both sides.
    // Otherwise the painted text is a prefix of the caption plus U+2026 that fits the room.
    if (metrics.horizontalAdvance(caption) <= width - 2 * margin) {
      EXPECT_EQ(shown, caption);
    } else {
      EXPECT_TRUE(shown.endsWith(ellipsis)) << shown.toStdString();
      EXPECT_TRUE(caption.startsWith(shown.chopped(1))) << shown.toStdString();
      EXPECT_LE(metrics.horizontalAdvance(shown), width - 2 * margin);
    }
    // Assistive technology reads the whole caption.
    EXPECT_EQ(view_.model()->headerData(1, Qt::Horizontal).toString(), caption);
  }
  view_.SetColumnWidth(1, 45);
  // At 45 pixels "Duration" is expected not to fit.
  EXPECT_NE(painted(1), caption);
}

TEST_F(ListView, EmptyTextShowsOnTheSecondRow) {
  struct empty_case {
    int count;
    const char* text;
    int rows;
  };
  const std::vector<empty_case> cases = {
      {0, "Drop files here", 2}, {-5, "Drop files here", 2}, {0, "", 0}, {3, "Drop", 3}};
  for (const auto& c : cases) {
    // Each case starts from a list of 7 items, so every case checks a change to its count.
    view_.SetItemCount(7);
    view_.SetEmptyText(QString::fromLatin1(c.text));
    view_.SetItemCount(c.count);
    // A negative count is kept as 0.
    EXPECT_EQ(view_.GetItemCount(), std::max(0, c.count));
    // Zero items with a non-empty text give two model rows: a blank one, then the text indented by
    // three spaces. An empty text gives no rows, and a positive count ignores the text.
    ASSERT_EQ(view_.model()->rowCount(), c.rows) << c.count << " " << c.text;
    if (c.rows == 2) {
      EXPECT_EQ(Text(0), QString());
      EXPECT_EQ(Text(1), QStringLiteral("   Drop files here"));
      // The text rows are no items: a click there selects nothing.
      ClickRow(1);
      // Neither a click nor EnsureSelection can select the text rows.
      EXPECT_EQ(view_.SelectedRow(), -1);
      EXPECT_EQ(view_.EnsureSelection(), -1);
    }
  }
}

TEST_F(ListView, NewCountKeepsTheSelectionInRange) {
  view_.SetItemCount(10);
  view_.SelectRange(7, 1);
  view_.SetItemCount(3);
  // A row past the new end moves to the last row: 7 in a list of 3 becomes 2.
  EXPECT_EQ(view_.SelectedRow(), 2);
  view_.SetItemCount(20);
  EXPECT_EQ(view_.SelectedRow(), 2);  // a longer list keeps the row
  view_.SetEmptyText(QStringLiteral("empty"));
  view_.SetItemCount(0);
  // With no items left, nothing is selected.
  EXPECT_EQ(view_.SelectedRow(), -1);

  // A new count leaves the list scrolled where it was.
  view_.SetItemCount(500);
  view_.verticalScrollBar()->setValue(200);
  view_.SetItemCount(600);
  EXPECT_EQ(view_.verticalScrollBar()->value(), 200);
}

TEST_F(ListView, TypingAsksTheOwnerForNoRows) {
  view_.SetItemCount(100000);
  view_.setFocus();
  QCoreApplication::processEvents();
  asked_.clear();
  QTest::keyClicks(&view_, QStringLiteral("zz"));
  // Keyboard search over 100000 rows must not ask the owner for any row data.
  EXPECT_TRUE(asked_.empty());
}

TEST_F(ListView, ClicksAlwaysNotify) {
  view_.SetItemCount(5);
  // Clicking below the rows with nothing selected selects row 0.
  QTest::mouseClick(view_.viewport(), Qt::LeftButton, {}, QPoint(50, 220));
  EXPECT_EQ(view_.SelectedRow(), 0);
  EXPECT_GE(notices_, 1);

  ClickRow(3);
  EXPECT_EQ(view_.SelectedRow(), 3);
  notices_ = 0;
  ClickRow(3);  // the selection stays where it was, the owner still hears of it
  // Clicking the already selected row still notifies exactly once.
  EXPECT_EQ(notices_, 1);
  EXPECT_EQ(view_.SelectedRow(), 3);
}

TEST_F(ListView, KeysNotifyEvenWhenTheSelectionStays) {
  view_.SetItemCount(5);
  view_.setFocus();
  view_.SelectRange(3, 1);
  QTest::keyClick(&view_, Qt::Key_Up);
  EXPECT_EQ(view_.SelectedRow(), 2);
  QTest::keyClick(&view_, Qt::Key_Down);
  EXPECT_EQ(view_.SelectedRow(), 3);
  view_.SelectRange(0, 1);
  notices_ = 0;
  QTest::keyClick(&view_, Qt::Key_Up);  // already at the top
  EXPECT_EQ(view_.SelectedRow(), 0);
  // Up at the top row leaves the selection where it is but still notifies once.
  EXPECT_EQ(notices_, 1);
}

TEST_F(ListView, ExtendSelectionFillsTheGaps) {
  view_.SetItemCount(8);
  view_.SetMultiSelect(true);
  view_.SetExtendSelection(true);
  ClickRow(2);
  ClickRow(5, Qt::ControlModifier);
  EXPECT_EQ(Selected(), (std::vector<int>{2, 3, 4, 5}));
  // GetSelectionRange gives the first row and the span up to the last: rows 2 to 5 give (2, 4).
  EXPECT_EQ(view_.GetSelectionRange(), std::make_pair(2, 4));

  // Switching it on closes the gaps of the current selection at once.
  view_.SetExtendSelection(false);
  ClickRow(1);
  ClickRow(6, Qt::ControlModifier);
  EXPECT_EQ(Selected(), (std::vector<int>{1, 6}));
  // With gaps, the range still spans from the lowest to the highest selected row: 1 to 6 gives (1,
  // 6).
  EXPECT_EQ(view_.GetSelectionRange(), std::make_pair(1, 6));
  view_.SetExtendSelection(true);
  EXPECT_EQ(Selected(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(ListView, SelectRangeAndRanges) {
  view_.SetItemCount(6);
  view_.SetMultiSelect(true);
  EXPECT_EQ(view_.GetSelectionRange().first, -1);
  // With nothing selected, EnsureSelection returns 0.
  EXPECT_EQ(view_.EnsureSelection(), 0);
  struct range_case {
    int first, count;
    std::vector<int> rows;  // selection afterwards
  };
  // A zero count, a negative first row, or a range running past the last row (4 + 3 > 6) leaves
  // the selection unchanged.
  const std::vector<range_case> cases = {
      {2, 3, {2, 3, 4}},  {3, 0, {2, 3, 4}},  // nothing happens
      {-1, 2, {2, 3, 4}}, {4, 3, {2, 3, 4}},  // beyond the last row
      {5, 1, {5}},        {0, 6, {0, 1, 2, 3, 4, 5}},
  };
  for (const auto& c : cases) {
    view_.SelectRange(c.first, c.count);
    EXPECT_EQ(Selected(), c.rows) << c.first << "," << c.count;
  }
  view_.SelectRange(1, 1);
  view_.SelectAll();
  EXPECT_EQ(view_.GetSelectionRange(), std::make_pair(0, 6));
  // SelectAll keeps the current row where it was, at 1.
  EXPECT_EQ(view_.selectionModel()->currentIndex().row(), 1);  // the selected row stays in range
}

TEST_F(ListView, HundredThousandRowsAskOnlyForVisibleRows) {
  // The count is set while the view is hidden, so the only requests are those made after it is
  // shown.
  view_.hide();
  asked_.clear();
  view_.SetItemCount(100000);
  view_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view_));
  QCoreApplication::processEvents();
  auto visible = [&] {
    const int first = view_.indexAt(QPoint(5, 1)).row();
    int last = view_.indexAt(QPoint(5, view_.viewport()->height() - 1)).row();
    return std::make_pair(first, last);
  };
  auto [first, last] = visible();
  ASSERT_EQ(first, 0);
  ASSERT_GT(last, 3);
  const std::set<int> opened(asked_.begin(), asked_.end());
  ASSERT_FALSE(opened.empty());
  EXPECT_LE(*opened.rbegin(), last) << "asked for a row below the visible ones";
  // Requests must stay within the visible rows, at most one per row.
  EXPECT_LE(opened.size(), static_cast<std::size_t>(last - first + 1));

  // One repaint asks each visible row once.
  asked_.clear();
  view_.viewport()->repaint();
  EXPECT_LE(asked_.size(), static_cast<std::size_t>(last - first + 1));

  asked_.clear();
  view_.verticalScrollBar()->setValue(50000);
  view_.viewport()->repaint();
  std::tie(first, last) = visible();
  ASSERT_GE(first, 40000);
  // After scrolling to 50000, every requested row must lie within the new visible range.
  EXPECT_LE(asked_.size(), static_cast<std::size_t>(last - first + 1));
  for (int row : asked_) {
    EXPECT_GE(row, first);
    EXPECT_LE(row, last);
  }
  asked_.clear();
  view_.SelectRange(99999, 1);
  view_.ScrollToSelected();
  view_.viewport()->repaint();
  EXPECT_TRUE(view_.viewport()->rect().contains(view_.visualRect(view_.model()->index(99999, 0))));
  // Scrolling to row 99999 may bring in one more row than before, hence the + 2.
  EXPECT_LE(asked_.size(), static_cast<std::size_t>(last - first + 2));
}

TEST_F(ListView, FocusListRaisesTheEnterEventAgain) {
  int entered = 0;
  view_.on_focus_entered = [&](KestListView&) { ++entered; };
  view_.activateWindow();
  view_.FocusList();
  QCoreApplication::processEvents();
  ASSERT_TRUE(view_.hasFocus());
  const int before = entered;
  // A second FocusList while the list already has the focus still raises on_focus_entered.
  view_.FocusList();
  EXPECT_EQ(entered, before + 1);
  view_.setEnabled(false);
  // A disabled list raises nothing.
  view_.FocusList();
  EXPECT_EQ(entered, before + 1);
}

// The selection looks the same with and without the focus; the keyboard focus shows as a
// dotted frame around the current row, and only while the list has it.
TEST_F(ListView, TheFocusShowsAroundTheCurrentRowOnly) {
  Focus_ShowCues();  // the keyboard was used
  view_.SetItemCount(3);
  view_.SelectRange(1, 1);
  QWidget other;
  other.setFocusPolicy(Qt::StrongFocus);
  other.show();
  other.activateWindow();
  other.setFocus();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  // The same view grabbed without and then with the focus; any pixel that differs belongs to the
  // focus mark.
  const QImage without = view_.viewport()->grab().toImage();
  view_.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view_));
  view_.setFocus();
  ASSERT_TRUE(view_.hasFocus());
  const QImage with = view_.viewport()->grab().toImage();
  ASSERT_EQ(with.size(), without.size());
  QRect changed;
  for (int y = 0; y < with.height(); ++y)
    for (int x = 0; x < with.width(); ++x)
      if (with.pixel(x, y) != without.pixel(x, y)) changed |= QRect(x, y, 1, 1);
  const QRect row = view_.visualRect(view_.model()->index(1, 0))
                        .united(view_.visualRect(view_.model()->index(1, 2)));
  ASSERT_FALSE(changed.isEmpty());
  // The grab is in physical pixels while visualRect is logical, so the row rectangle is scaled by
  // the grab's ratio before the comparison.
  const qreal ratio = with.devicePixelRatio();
  EXPECT_TRUE(QRectF(row.topLeft() * ratio, row.size() * ratio).contains(QRectF(changed)))
      << "the mark leaves the current row";
  // The mark must cover the row's whole width, within 8 pixels.
  EXPECT_GE(changed.width(), static_cast<int>(row.width() * ratio) - 8);  // the whole row
}
