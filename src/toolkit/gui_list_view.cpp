/*
 * KestListView is a tree view set up as a flat table with whole-row selection. Its KestListModel
 * stores no rows: it keeps only the column definitions and a row count, and asks the owner's
 * on_get_data for each row, caching the last row it asked for. With no items and an empty text
 * set, the model reports two rows that cannot be selected, and the second one shows the text.
 * Refresh rebuilds the model but keeps the scroll position and the selection, and paintEvent
 * forgets the cache so every paint asks the owner again. Selection changes, keys and clicks reach
 * the owner through on_selection_changed, and AnnounceRowChange raises accessibility events only
 * for cells whose text changed.
 */
#include "toolkit/gui_list_view.h"

#include "toolkit/gui_themed_control.h"

#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <algorithm>

namespace {

// Any code other than 1 or 2 falls back to left, so an out-of-range alignment still gives a valid
// value.
Qt::Alignment AlignmentOf(int alignment) {
  switch (alignment) {
    case 1:
      return Qt::AlignRight | Qt::AlignVCenter;
    case 2:
      return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
      return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

// Column captions that do not fit their column end in "…", as the cells' texts do. Only the
// painted caption is cut: the model (and so assistive technology) keeps the whole one.
class list_header final : public QHeaderView {
 public:
  explicit list_header(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

 protected:
  // The caption is cut to the section width less one header margin on each side. For example, a
  // 100-pixel section with a margin of 4 leaves 92 pixels. std::max keeps the room at 0 for the
  // zero-width sections that a minimum section size of 0 allows.
  void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override {
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, option, this);
    const int room = std::max(0, sectionSize(logicalIndex) - 2 * margin);
    option->text = option->fontMetrics.elidedText(option->text, Qt::ElideRight, room);
  }
};

}  // namespace

// The view is the Qt parent, so the model is deleted with it; the reference gives access to the
// view's callback, item count and images.
KestListModel::KestListModel(KestListView& view) : QAbstractTableModel(&view), view_(view) {}

// A flat table: only the invisible root has rows.
int KestListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int KestListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// Returns the cached row when it is the same one; otherwise the cache is reset completely first,
// so outputs of the previous row (tips or sub-items for more columns) cannot leak into this one.
// Without a callback the result is null. The pointer always points at the single cache, so its
// contents change at the next call for another row.
const KestListViewData* KestListModel::Row(int row) const {
  if (row == cached_row_) return &cache_;
  if (!view_.on_get_data) return nullptr;
  cache_ = KestListViewData{};
  cache_.index = row;
  cached_row_ = row;
  view_.on_get_data(view_, cache_);
  return &cache_;
}

// The reset makes every view drop what it knew, and the cache is dropped with it because a row
// number may now stand for different data.
void KestListModel::SetRows(int rows) {
  beginResetModel();
  rows_ = rows;
  cached_row_ = -1;
  endResetModel();
}

QVariant KestListModel::data(const QModelIndex& index, int role) const {
  // Indexes beyond the current row count can come from views that have not caught up with a reset
  // yet.
  if (!index.isValid() || index.row() >= rows_) return {};
  const auto column = static_cast<std::size_t>(index.column());
  if (column >= columns_.size()) return {};
  // Alignment is answered before the owner is asked, so it costs no callback.
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(AlignmentOf(columns_[column].alignment));
  if (role != Qt::DisplayRole && role != Qt::DecorationRole && role != Qt::ToolTipRole &&
      role != Qt::AccessibleDescriptionRole)
    return {};

  // With no items rows_ is 2 or 0; only row 1, column 0 shows the text, indented by three spaces,
  // and row 0 stays blank.
  if (view_.item_count_ == 0) {
    // The two rows that show the empty text on the second line.
    if (role == Qt::DisplayRole && column == 0 && index.row() == 1 && view_.HasEmptyText())
      return QString(QStringLiteral("   ") + view_.empty_text_);
    return {};
  }
  // Thanks to the cache, the owner is asked once per row for all of its columns and roles.
  const KestListViewData* row = Row(index.row());
  if (!row) return {};
  // A cell's tip (why a file failed) is what a screen reader reads as its description.
  if (role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole) {
    // A tips vector shorter than the column count means that the missing columns have no tip.
    if (column >= row->tips.size() || row->tips[column].empty()) return {};
    return QString::fromStdString(row->tips[column]);
  }
  if (role == Qt::DecorationRole) {
    // A picture appears only in the first column, and only when image_index lies inside images_;
    // -1 or an index past the end shows none.
    if (column != 0 || row->image_index < 0 ||
        static_cast<std::size_t>(row->image_index) >= view_.images_.size())
      return {};
    return view_.images_[static_cast<std::size_t>(row->image_index)];
  }
  if (column == 0) return QString::fromStdString(row->caption);
  // Column 1 reads sub_items[0]; column is unsigned and above 0 here, so the subtraction cannot
  // wrap.
  if (column - 1 < row->sub_items.size()) return QString::fromStdString(row->sub_items[column - 1]);
  return {};
}

// Only horizontal sections inside the column list have a caption and an alignment.
QVariant KestListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 ||
      static_cast<std::size_t>(section) >= columns_.size())
    return {};
  const column& c = columns_[static_cast<std::size_t>(section)];
  if (role == Qt::DisplayRole) return c.caption;
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(AlignmentOf(c.alignment));
  return {};
}

Qt::ItemFlags KestListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // The empty-text rows are no items: they can never become the owner's selected row.
  if (view_.item_count_ == 0) return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// ---------------------------------------------------------------------------------------------

KestListView::KestListView(QWidget* parent) : QTreeView(parent), model_(new KestListModel(*this)) {
  // Its own font: the window's font changes do not reach the list.
  setFont(QApplication::font(this));
  // The eliding header replaces the default one before the model is attached.
  setHeader(new list_header(this));
  setModel(model_);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  // Uniform heights let the view size every row from one row, instead of asking the owner for each
  // row.
  setUniformRowHeights(true);
  // Selection and the focus rectangle span the whole row, as in a report list.
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The last column is not stretched, so the widths given to AddColumn and SetColumnWidth stay
  // exactly as set.
  header()->setStretchLastSection(false);
  // Column widths are the owner's: a narrow window may give a column only a few pixels.
  header()->setMinimumSectionSize(0);
  header()->setSectionsMovable(false);
  // The selection stays visible when the list loses the focus.
  QPalette pal = palette();
  pal.setColor(QPalette::Inactive, QPalette::Highlight,
               pal.color(QPalette::Active, QPalette::Highlight));
  pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
               pal.color(QPalette::Active, QPalette::HighlightedText));
  setPalette(pal);
}

QModelIndex KestListView::RowIndex(int row) const {
  return model_->index(row, 0);
}

// begin/endInsertColumns let the header learn of the new section before its width is set. A
// negative width becomes 0. The index returned is the previous column count, so the third column
// added returns 2.
int KestListView::AddColumn(const QString& caption, int width, int alignment) {
  const int index = static_cast<int>(model_->columns_.size());
  model_->beginInsertColumns(QModelIndex(), index, index);
  model_->columns_.push_back({caption, alignment});
  model_->endInsertColumns();
  header()->resizeSection(index, std::max(0, width));
  return index;
}

void KestListView::SetColumnWidth(int index, int width) {
  // Out-of-range indexes are ignored.
  if (index < 0 || index >= static_cast<int>(model_->columns_.size())) return;
  header()->resizeSection(index, std::max(0, width));
}

void KestListView::SetItemCount(int count) {
  count = std::max(0, count);
  // An unchanged count leaves the selection and the scroll position alone. The selected row is
  // read before item_count_ changes, because GetSelectionRange filters by that count.
  if (count == item_count_) return;
  const int row = SelectedRow();
  item_count_ = count;
  Refresh(row);
}

void KestListView::SetEmptyText(const QString& text) {
  empty_text_ = text;
  // A refresh is needed because, with no items, the row count switches between 0 and 2 as the text
  // appears or goes.
  Refresh(SelectedRow());
}

void KestListView::Refresh(int row) {
  // Row numbers may stand for other rows now, so every cell counts as unannounced again. Updates
  // stay off during the reset so that no half-built state is painted.
  announced_.clear();
  const bool updates = updatesEnabled();
  setUpdatesEnabled(false);
  // A model reset moves the scroll bar, so its value is saved here and restored below.
  const int scroll = verticalScrollBar()->value();
  model_->SetRows(item_count_ > 0 ? item_count_ : (HasEmptyText() ? 2 : 0));
  // For example, row 7 with a new count of 5 becomes 4; with a count of 0, or a row of -1, nothing
  // is selected.
  row = std::min(row, item_count_ - 1);
  if (row >= 0)
    selectionModel()->setCurrentIndex(
        RowIndex(row), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // The scroll range follows the new count only after a layout; keep the scroll position.
  executeDelayedItemsLayout();
  updateGeometries();
  // QScrollBar clamps the restored value into the new range.
  verticalScrollBar()->setValue(scroll);
  setUpdatesEnabled(updates);
}

// The row count stays the same; only the texts are fetched again, at the next paint.
void KestListView::RefreshRows() {
  model_->Forget();
  viewport()->update();
}

void KestListView::AnnounceRowChange(int row) {
  // Rows outside the items are ignored.
  if (row < 0 || row >= item_count_) return;
  const int columns = model_->columnCount();
  // The cache is dropped so the texts read below come fresh from the owner, before dataChanged
  // makes the views repaint the row.
  model_->Forget();
  std::vector<QString> texts;
  texts.reserve(static_cast<std::size_t>(columns));
  for (int c = 0; c < columns; ++c)
    texts.push_back(model_->data(model_->index(row, c), Qt::DisplayRole).toString());
  Q_EMIT model_->dataChanged(model_->index(row, 0), model_->index(row, columns - 1));
  const auto it = announced_.find(row);
  const std::vector<QString>* before = it != announced_.end() ? &it->second : nullptr;
  // Events are raised only while an accessibility client is active, but the texts are stored
  // regardless, so the next comparison stays correct.
  if (QAccessible::isActive()) {
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(this);
    QAccessibleTableInterface* table = list ? list->tableInterface() : nullptr;
    for (int c = 0; table && c < columns; ++c) {
      const auto column = static_cast<std::size_t>(c);
      // Cells whose text is unchanged are skipped; a row never announced, or announced before the
      // last Refresh, announces every cell.
      if (before && column < before->size() && (*before)[column] == texts[column]) continue;
      if (QAccessibleInterface* cell = table->cellAt(row, c)) {
        QAccessibleEvent changed(cell, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
      }
    }
  }
  announced_[row] = std::move(texts);
}

int KestListView::SelectedRow() const {
  return GetSelectionRange().first;
}

// Ranges that start at or below the empty-text rows are skipped, and bottoms are clamped to the
// last item. Gaps count: rows 2–3 and 6 selected give first 2, last 6, result (2, 5). No selection
// gives (-1, 0).
std::pair<int, int> KestListView::GetSelectionRange() const {
  int first = -1, last = -1;
  // Only item rows count: the empty-text rows are never a selection.
  for (const QItemSelectionRange& range : selectionModel()->selection()) {
    if (range.top() >= item_count_) continue;
    if (first < 0 || range.top() < first) first = range.top();
    last = std::max(last, std::min(range.bottom(), item_count_ - 1));
  }
  if (first < 0) return {-1, 0};
  return {first, last - first + 1};
}

int KestListView::EnsureSelection() {
  const int row = SelectedRow();
  // An existing selection, or a list without items, is returned unchanged (-1 for the latter).
  if (row >= 0 || item_count_ <= 0) return row;
  selectionModel()->setCurrentIndex(
      RowIndex(0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  return 0;
}

void KestListView::SelectRange(int first, int count) {
  const int last = first + count - 1;
  // Rejects an empty count, a negative start, and a range past the last item; SelectAll on an
  // empty list is therefore ignored.
  if (count <= 0 || first < 0 || last > item_count_ - 1) return;
  const int row = SelectedRow();
  // The current row stays where it is when inside the range, otherwise it moves to the nearer end.
  // With range 3..6, row 9 gives 6, and row 1 or none (-1) gives 3. NoUpdate moves the current row
  // without touching the selection, which the next call replaces.
  const int target = row > last ? last : (row < first ? first : row);
  selectionModel()->setCurrentIndex(RowIndex(target), QItemSelectionModel::NoUpdate);
  selectionModel()->select(QItemSelection(RowIndex(first), RowIndex(last)),
                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void KestListView::SetExtendSelection(bool on) {
  extend_selection_ = on;
  // Switching it off leaves the current selection as it is.
  if (on) CloseSelectionGaps();
}

void KestListView::SetMultiSelect(bool on) {
  setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void KestListView::CloseSelectionGaps() {
  // The flag stops re-entry: select() below raises selectionChanged, which would call back here
  // and notify the owner. Only selections that span at least two rows can have gaps; Select adds
  // the rows in between without dropping any.
  if (extending_) return;
  const auto [first, count] = GetSelectionRange();
  if (first < 0 || count < 2) return;
  extending_ = true;
  selectionModel()->select(QItemSelection(RowIndex(first), RowIndex(first + count - 1)),
                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
  extending_ = false;
}

void KestListView::ScrollToSelected() {
  const int row = SelectedRow();
  if (row >= 0) scrollTo(RowIndex(row), QAbstractItemView::EnsureVisible);
}

void KestListView::keyboardSearch(const QString&) {
  // Type-ahead would ask the owner for row after row; an owner-data list has none.
}

// A hidden or disabled list is left alone. When the list already has the focus, setFocus would
// raise no focusInEvent, so the callback is called directly.
void KestListView::FocusList() {
  if (!isVisible() || !isEnabled()) return;
  if (hasFocus()) {
    if (on_focus_entered) on_focus_entered(*this);
  } else {
    setFocus(Qt::OtherFocusReason);
  }
}

void KestListView::Notify() {
  if (on_selection_changed) on_selection_changed(*this);
}

void KestListView::selectionChanged(const QItemSelection& selected,
                                    const QItemSelection& deselected) {
  // Changes made by CloseSelectionGaps neither notify nor recurse; a pure deselection does not
  // notify either.
  QTreeView::selectionChanged(selected, deselected);
  if (extending_) return;
  if (!selected.isEmpty()) Notify();
  if (extend_selection_) CloseSelectionGaps();
}

// The row is read first, so that the key can be compared against it after the base handler has
// run.
void KestListView::keyPressEvent(QKeyEvent* event) {
  const int row = SelectedRow();
  if (event->key() == Qt::Key_Up && row > 0)
    selectionModel()->select(RowIndex(row - 1),
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // A key that changes the selection notifies through selectionChanged; an unchanged one notifies
  // below, so each key reaches the owner.
  QTreeView::keyPressEvent(event);
  // The owner hears about every key, also one that leaves the selection where it was.
  if (SelectedRow() == row) Notify();
}

void KestListView::mousePressEvent(QMouseEvent* event) {
  // With no items, any selection is cleared. A click that leaves nothing selected while there are
  // items selects row 0.
  const int row = SelectedRow();
  QTreeView::mousePressEvent(event);
  if (item_count_ == 0) selectionModel()->clearSelection();
  if (SelectedRow() < 0 && item_count_ > 0) EnsureSelection();
  if (SelectedRow() == row) Notify();
}

void KestListView::focusInEvent(QFocusEvent* event) {
  // The dotted focus frame drawn in paintEvent depends on the focus, so the viewport is repainted;
  // on_focus_entered is raised each time the focus enters.
  QTreeView::focusInEvent(event);
  viewport()->update();
  if (on_focus_entered) on_focus_entered(*this);
}

void KestListView::focusOutEvent(QFocusEvent* event) {
  // Repaints to remove the dotted focus frame.
  QTreeView::focusOutEvent(event);
  viewport()->update();
}

void KestListView::paintEvent(QPaintEvent* event) {
  // Rows are asked for afresh on every paint, so owner changes show on the next repaint.
  model_->Forget();
  QTreeView::paintEvent(event);
  // The selection looks the same with and without the focus: the keyboard focus is a dotted
  // frame around the current row, like the buttons' one.
  if (!hasFocus() || !Focus_CuesShown() || item_count_ == 0) return;
  // The current row must be an item, not one of the empty-text rows.
  const QModelIndex current = currentIndex();
  if (!current.isValid() || current.row() >= item_count_) return;
  const QRect first = visualRect(current.siblingAtColumn(0));
  const QRect last = visualRect(current.siblingAtColumn(model_->columnCount() - 1));
  // The frame runs from the first column to the last, clipped to the viewport; it is empty when
  // the row is scrolled out of sight.
  const QRect row = QRect(first.topLeft(), last.bottomRight()) & viewport()->rect();
  if (row.isEmpty()) return;
  QPainter p(viewport());
  // On a selected row the pen takes the highlighted-text colour, so the frame shows against the
  // highlight.
  const bool selected = selectionModel()->isRowSelected(current.row(), QModelIndex());
  p.setPen(
      QPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text), 1, Qt::DotLine));
  p.setBrush(Qt::NoBrush);
  // Drawn 1.5 pixels inside the row's edges.
  p.drawRect(QRectF(row).adjusted(1.5, 1.5, -1.5, -1.5));
}
