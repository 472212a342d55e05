/*
 * Runs the main window of the converter: it themes the form's panels and buttons, builds one
 * QAction per entry of MainAction_Table and binds each button to its action, and shows the file
 * list as a virtual list whose rows are filled on demand from the driver's file list. The app_core
 * is built with a reference to this window; the window's methods such as SetRowCount, RepaintList,
 * WakeUp, BatchStarted, BatchEnded and the progress-label setters form its side, and the event
 * loop drives the core by PumpDriver, from a 100 ms timer while busy and from queued wake-ups. The
 * start-up runs once after the first show, and closing goes through core_->Close. Which commands
 * are enabled is recomputed from State() through MainAction_Enabled.
 */
#include "ui/main_form.h"
#include "foundation/string_utils.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <utility>

#include "foundation/msg_dlg.h"
#include "foundation/os_utils.h"
#include "foundation/string_utils.h"
#include "toolkit/gui_hint_window.h"
#include "toolkit/gui_list_view.h"
#include "toolkit/gui_menu.h"
#include "toolkit/gui_msg_form.h"
#include "toolkit/gui_themed_button.h"
#include "toolkit/gui_themed_control.h"
#include "toolkit/gui_themed_progress.h"
#include "toolkit/gui_themes.h"
#include "toolkit/gui_utils.h"
#include "ui/about_form.h"
#include "ui/app_art.h"
#include "ui/batch_desktop.h"
#include "ui/input_settings_form.h"
#include "ui/output_form.h"
#include "ui/settings_form.h"
#include "ui/window_trace.h"
#include "ui_main_form.h"
#include "workflow/app_settings.h"

namespace {

// The design width of the form: controls anchored right keep their distance to this edge.
constexpr int kDesignWidth = 1027;

// The length is passed explicitly, so the view need not be null-terminated.
QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

bool File_IsThere(const std::string& path) {
  std::error_code ec;
  // The error_code overload makes a missing file or an access error return false instead of
  // throwing; an empty path is refused before the file system is asked.
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

TfrmMain::TfrmMain(settings_location where, std::vector<std::string> files, QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui::frmMain>()),
      where_(std::move(where)),
      start_files_(std::move(files)) {
  ui_->setupUi(this);
  setWindowTitle(Q(main_caption));
  QRect area;
  // The bounds are only computed here; showEvent applies them on the first show.
  Screen_WorkArea(this, area);
  bounds_ = InitialBounds(area);
  setAcceptDrops(true);
  setWindowIcon(Art_AppIconSet());
  // How late the event loop answers while a batch runs (the benchmarks read it).
  lateness_ = std::make_unique<lateness_probe>();
  // The core is built with a reference to this window, and the destructor resets it before the
  // window's other members go.
  core_ = std::make_unique<app_core>(*this);
  desktop_ = std::make_unique<batch_desktop>();
  // While files are added or converted the times move on even when no worker has news.
  pump_timer_ = new QTimer(this);
  pump_timer_->setInterval(100);
  connect(pump_timer_, &QTimer::timeout, this, [this] { PumpDriver(); });
  // The kept list follows the list a moment later: a burst of changes is one write.
  keep_timer_ = new QTimer(this);
  keep_timer_->setSingleShot(true);
  // The write is skipped before the start-up has run and after the window has ended.
  connect(keep_timer_, &QTimer::timeout, this, [this] {
    if (started_ && !ended_) core_->KeepList();
  });
  // The dialogs and the link opener are held as callable members; the commands call them through
  // these members, and InputOpenFolder, InputAdjust and ShowOutputDialog check them for emptiness
  // first.
  open_link = [](std::string_view id) { OpenLink(id); };
  select_folder = [](std::string& folder) { return Dlg_SelectFolder("Add Folder", folder); };
  adjust_dialog = [this](file_item& item) { return ShowAdjustments(item, this); };
  output_dialog = [this](output_format_rec& rec) {
    return ShowOutput(rec, core_->Settings(), this);
  };
  // Order matters: ReplaceControls binds buttons to actions through Action(id), so the actions
  // must exist, and CreateList sets the tab order using buttons that ReplaceControls creates.
  CreateActions();
  ReplaceControls();
  CreateList();
  // A script working the window by keys alone learns where the focus went.
  connect(qApp, &QApplication::focusChanged, this, [](QWidget*, QWidget* now) {
    if (now) Trace("focus " + now->objectName().toStdString());
  });
  panProgress_->hide();
  btnHideProgress_->hide();
  ShutdownBox()->hide();
  // Sets the first enabled states and shows the picture panel rather than the empty list.
  RefreshActions();
}

TfrmMain::~TfrmMain() {
  HideBalloon();
  // The driver's workers may still wake the window while it stops them: it goes while the
  // window is whole.
  core_.reset();
}

main_bounds TfrmMain::InitialBounds(const QRect& area) {
  return MainWindow_InitialBounds(area.left(), area.top(), area.width(), area.height());
}

// ---- creation ----

void TfrmMain::CreateActions() {
  // actions_ is indexed by the numeric value of each main_action, so Action(id) finds the entry
  // made here.
  for (const main_action_info& info : MainAction_Table()) {
    auto* action = new QAction(Q(info.caption), this);
    action->setObjectName(Q(info.name));
    if (!info.shortcut.empty()) action->setShortcut(QKeySequence(Q(info.shortcut)));
    // Keyboards without a Pause key have Ctrl+P.
    if (info.id == main_action::pause)
      action->setShortcuts(
          {QKeySequence(Q(info.shortcut)), QKeySequence(QStringLiteral("Ctrl+P"))});
    // The shortcut works anywhere inside this window, whichever child has the focus.
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
    const main_action id = info.id;
    connect(action, &QAction::triggered, this, [this, id] { RunAction(id); });
    actions_[static_cast<std::size_t>(id)] = action;
  }
}

void TfrmMain::ReplaceControls() {
  panel_theme_ = std::make_unique<kx_panel_theme>();
  toolbar_theme_ = std::make_unique<kx_toolbar_theme>();
  button_theme_ = std::make_unique<kx_button_theme>();
  panel_theme_->SetStyle(2);
  toolbar_theme_->SetStyle(2);
  button_theme_->SetStyle(2);
  Shape_SetCorners(button_theme_->shape, kx_corner_round);
  button_theme_->shape.radius = 3;
  button_theme_->font.height = 13;
  button_theme_->font.style = 0;
  button_theme_->font.quality = 1;

  panToolbar_ = kx_themed_panel::Replace(ui_->panToolbar, true);
  panToolbar_->SetTheme(*toolbar_theme_);
  panProgress_ = kx_themed_panel::Replace(ui_->panProgress, true);
  panProgress_->SetTheme(*panel_theme_);
  panBottom_ = kx_themed_panel::Replace(ui_->panBottom, true);
  panBottom_->SetTheme(*toolbar_theme_);
  panProgressBar_ = kx_themed_progress::Replace(ui_->panProgressBar, true);
  // The form's pointers are cleared so that from here on only the themed members are used.
  ui_->panToolbar = ui_->panProgress = ui_->panBottom = ui_->panProgressBar = nullptr;

  auto replace = [this](QPushButton*& plain, kx_themed_button*& themed) {
    themed = kx_themed_button::Replace(plain, true);
    themed->SetTheme(*button_theme_);
    // Every themed button's object name gets a trailing underscore, so Button(name) must be given
    // that name.
    themed->setObjectName(themed->objectName() + QStringLiteral("_"));
    plain = nullptr;
  };
  replace(ui_->btnAdd, btnAdd_);
  replace(ui_->btnRemove, btnRemove_);
  replace(ui_->btnConvert, btnConvert_);
  replace(ui_->btnStop, btnStop_);
  replace(ui_->btnPause, btnPause_);
  replace(ui_->btnTutorials, btnTutorials_);
  replace(ui_->btnBuyBeer, btnBuyBeer_);
  replace(ui_->btnExit, btnExit_);
  replace(ui_->btnMoveUp, btnMoveUp_);
  replace(ui_->btnMoveDown, btnMoveDown_);
  replace(ui_->btnInputAdjust, btnInputAdjust_);
  replace(ui_->btnInputPlay, btnInputPlay_);
  replace(ui_->btnInputExplore, btnInputExplore_);
  replace(ui_->btnOutputPlay, btnOutputPlay_);
  replace(ui_->btnOutputExplore, btnOutputExplore_);
  replace(ui_->btnHideProgress, btnHideProgress_);

  using a = main_action;
  // A null caption takes the action's own text; a null hint leaves the tooltip as it was.
  BindButton(btnAdd_, a::input_open, nullptr, "Open media files");
  BindButton(btnRemove_, a::input_delete_selected, nullptr,
             "Remove files from the list (Shift+Del: converted files or all)");
  BindButton(btnConvert_, a::convert, nullptr, "Convert files (you will be asked for details)");
  BindButton(btnStop_, a::stop, nullptr, "Stop current operation");
  BindButton(btnPause_, a::pause, nullptr, "Pause or resume the conversion (Pause, Ctrl+P)");
  BindButton(btnTutorials_, a::tutorials, nullptr, "Watch video tutorials (F1)");
  BindButton(btnBuyBeer_, a::buy_beer, nullptr, nullptr);
  BindButton(btnExit_, a::exit, nullptr, "Close this application (F10: settings and links)");
  BindButton(btnMoveUp_, a::move_up, nullptr, "Move selected files up");
  BindButton(btnMoveDown_, a::move_down, "Move Dn", "Move selected files down");
  BindButton(btnInputAdjust_, a::input_adjust, "Adjust",
             "Start/end, audio volume and other parameters");
  BindButton(btnInputPlay_, a::input_play, "Play", "Play input file");
  BindButton(btnInputExplore_, a::input_explore, "Explore", "Explore input file");
  BindButton(btnOutputPlay_, a::output_play, "Play", "Play output file");
  BindButton(btnOutputExplore_, a::output_explore, "Explore", "Explore output file");
  BindButton(btnHideProgress_, a::hide_progress, nullptr, nullptr);
  // The glyphs are drawn for the window's pixel ratio, so they stay sharp on high-density screens.
  const qreal ratio = devicePixelRatioF();
  for (auto [button, glyph] : {std::pair{btnAdd_, art_glyph::add},
                               {btnRemove_, art_glyph::remove},
                               {btnConvert_, art_glyph::convert},
                               {btnStop_, art_glyph::stop},
                               {btnPause_, art_glyph::pause},
                               {btnTutorials_, art_glyph::tutorials},
                               {btnBuyBeer_, art_glyph::buy_beer},
                               {btnExit_, art_glyph::exit},
                               {btnMoveUp_, art_glyph::move_up},
                               {btnMoveDown_, art_glyph::move_down},
                               {btnInputAdjust_, art_glyph::adjust},
                               {btnInputPlay_, art_glyph::input_play},
                               {btnInputExplore_, art_glyph::input_explore},
                               {btnOutputPlay_, art_glyph::output_play},
                               {btnOutputExplore_, art_glyph::output_explore}})
    button->SetGlyph(Art_Glyph(glyph, ratio));
  ShutdownBox()->setToolTip(QStringLiteral("When all files are converted turn the computer off"));

  // The arrow of Open offers the folder command.
  btnAdd_->SetButtonMode(kx_button_split);
  connect(btnAdd_, &kx_themed_button::dropDown, this, [this] { OpenMenu(); });
  btnRemove_->SetButtonMode(kx_button_split);
  connect(btnRemove_, &kx_themed_button::dropDown, this,
          [this] { RunAction(main_action::input_delete_menu); });
  btnExit_->SetButtonMode(kx_button_split);
  connect(btnExit_, &kx_themed_button::dropDown, this, [this] { ProgramMenu(); });

  // The value labels start 20 pixels right of the widest caption.
  int widest = 0;
  for (QLabel* caption : {ui_->labInputCaption, ui_->labOutputCaption, ui_->labProfileCaption,
                          ui_->labElapCaption, ui_->labRemCaption})
    widest = std::max(widest, caption->fontMetrics().horizontalAdvance(caption->text()));
  for (QLabel* caption : {ui_->labInputCaption, ui_->labOutputCaption, ui_->labProfileCaption,
                          ui_->labElapCaption, ui_->labRemCaption})
    caption->resize(widest + 4, caption->height());
  for (progress_label which :
       {progress_label::input, progress_label::output, progress_label::profile,
        progress_label::elapsed, progress_label::remaining})
    ValueLabel(which)->move(20 + widest + 20, ValueLabel(which)->y());

  // The filter lets LayOutAnchored run whenever one of these panels changes size.
  panToolbar_->installEventFilter(this);
  panProgress_->installEventFilter(this);
  panBottom_->installEventFilter(this);

  QPalette white = ui_->panAd->palette();
  white.setColor(QPalette::Window, Qt::white);
  ui_->panAd->setPalette(white);
  ui_->imageAd->setPixmap(Art_AdPixmap(devicePixelRatioF()));
  // Mouse tracking makes MouseMove arrive without a button held, so the cursor can change over a
  // link.
  ui_->imageAd->setMouseTracking(true);
  ui_->imageAd->installEventFilter(this);
}

void TfrmMain::BindButton(kx_themed_button* button, main_action id, const char* caption,
                          const char* hint) {
  // The button has no state of its own: a click triggers the action, and the action's changed
  // signal copies its enabled state to the button.
  QAction* action = Action(id);
  button->SetCaption(caption ? QString::fromLatin1(caption) : action->text());
  if (hint) button->setToolTip(QString::fromLatin1(hint));
  button->SetKeyText(action->shortcut().toString(QKeySequence::NativeText));
  connect(button, &kx_themed_button::clicked, action, [action] { action->trigger(); });
  connect(action, &QAction::changed, button,
          [button, action] { button->setEnabled(action->isEnabled()); });
  // Copied once now, because changed only fires on later changes.
  button->setEnabled(action->isEnabled());
}

void TfrmMain::CreateList() {
  // The list holds no rows itself; on_get_data asks OnGetData for each row's texts when it is
  // drawn.
  list_ = new KestListView(ui_->panMiddle);
  list_->setObjectName(QStringLiteral("lstFiles"));
  for (const main_column& column : MainColumns()) list_->AddColumn(Q(column.caption), 0, 0);
  list_->SetMultiSelect(true);
  list_->SetImages(Art_ListIcons());
  list_->on_get_data = [this](KestListView&, KestListViewData& row) { OnGetData(row); };
  list_->on_selection_changed = [this](KestListView&) { RefreshRowActions(); };
  connect(list_, &QAbstractItemView::doubleClicked, this,
          [this] { Action(main_action::input_play)->trigger(); });
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { ListMenu(list_->viewport()->mapToGlobal(at)); });
  list_->viewport()->installEventFilter(this);
  static_cast<QGridLayout*>(ui_->panMiddle->layout())->addWidget(list_, 0, 0);
  // Hidden until it has rows; RefreshActions shows either the list or the picture panel.
  list_->hide();
  // Tab goes as the eye reads: the toolbar, the list, the progress panel, the bottom buttons.
  QWidget::setTabOrder(btnExit_, list_);
  QWidget::setTabOrder(list_, ShutdownBox());
  QWidget::setTabOrder(ShutdownBox(), btnHideProgress_);
  QWidget::setTabOrder(btnHideProgress_, btnMoveUp_);
  panProgressBar_->setAccessibleName(QStringLiteral("Progress"));
}

// ---- start and end of life ----

void TfrmMain::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Qt calls showEvent each time the window is shown, for example after it was minimised; only the
  // first counts.
  if (shown_) return;
  shown_ = true;
  // Applied before the window is first mapped, so it never jumps.
  setGeometry(bounds_.left, bounds_.top, bounds_.width, bounds_.height);
  // The start-up runs once the window is on screen: files named on the command line are
  // probed with the window already showing.
  QTimer::singleShot(0, this, [this] { FirstShow(); });
}

void TfrmMain::FirstShow() {
  // Once: the start-up processes events, and the queued call may come in meanwhile.
  if (started_ || ended_) return;
  started_ = true;
  // The program folder must be in the settings before the core's start-up reads them.
  core_->Settings().program_folder = where_.program_folder;
  core_->FirstShow(where_, start_files_);
  start_files_.clear();
  RefreshActions();
  PumpDriver();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  // The core may refuse the close, for example to ask about a running batch; once ended_ is set,
  // later close requests are accepted without asking again.
  if (!ended_ && !core_->Close()) {
    event->ignore();
    return;
  }
  ended_ = true;
  HideBalloon();
  event->accept();
}

void TfrmMain::CloseWindow() {
  // Queued: the batch or the start-up that asks returns first.
  QMetaObject::invokeMethod(
      this, [this] { close(); }, Qt::QueuedConnection);
}

// ---- layout ----

void TfrmMain::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  UpdateColumns();
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    if (watched == list_->viewport())
      UpdateColumns();
    else if (watched == panToolbar_ || watched == panProgress_ || watched == panBottom_)
      LayOutAnchored();
  } else if (watched == ui_->imageAd) {
    if (event->type() == QEvent::MouseMove)
      AdMouse(static_cast<QMouseEvent*>(event)->position().toPoint(), false);
    else if (event->type() == QEvent::MouseButtonPress)
      AdMouse(static_cast<QMouseEvent*>(event)->position().toPoint(), true);
  }
  // The base filter returns false, so every event still reaches the watched widget.
  return QWidget::eventFilter(watched, event);
}

void TfrmMain::LayOutAnchored() {
  // The slots come in the order of the toolbar array; only x and width change, each button keeps
  // its own y and height.
  const auto slots = MainToolbar_Slots(panToolbar_->width());
  const std::array<QWidget*, 8> toolbar{btnAdd_,   btnRemove_,    btnConvert_, btnStop_,
                                        btnPause_, btnTutorials_, btnBuyBeer_, btnExit_};
  for (std::size_t i = 0; i < toolbar.size(); ++i)
    toolbar[i]->setGeometry(slots[i].x, toolbar[i]->y(), slots[i].width, toolbar[i]->height());
  const int pw = panProgress_->width();
  // For example, a 1000-pixel panel gives a bar 978 pixels wide starting 10 pixels in; max keeps
  // the width from going negative in a very narrow panel.
  panProgressBar_->setGeometry(10, 15, std::max(0, pw - 22), 23);
  // The box keeps its distance to the right edge and the width its text needs.
  QCheckBox* box = ShutdownBox();
  const int box_width = box->sizeHint().width();
  // 1027 − 813 − 204 is 10, so the box's right edge stays 10 pixels inside the panel's right edge
  // whatever its text width.
  box->setGeometry(pw - (kDesignWidth - 813 - 204) - box_width, box->y(), box_width, box->height());
  // The hide button's left edge stays 142 pixels (1027 − 885) from the panel's right edge.
  btnHideProgress_->move(pw - (kDesignWidth - 885), btnHideProgress_->y());
  for (progress_label which :
       {progress_label::input, progress_label::output, progress_label::profile,
        progress_label::elapsed, progress_label::remaining}) {
    QLabel* label = ValueLabel(which);
    // Each value label ends 10 pixels before the shutdown box; its stored full text is then elided
    // again for the new width.
    label->resize(std::max(0, box->x() - 10 - label->x()), label->height());
    ShowLabelText(which);
  }
  // A resize can move the balloon's room, so it is fitted again.
  FitBalloon();
}

void TfrmMain::UpdateColumns() {
  if (!list_) return;
  // The widths depend on both the viewport width and the screen's horizontal DPI.
  const auto widths = MainColumns_Widths(list_->viewport()->width(), list_->logicalDpiX());
  for (int i = 0; i < main_column_count; ++i)
    list_->SetColumnWidth(i, widths[static_cast<std::size_t>(i)]);
}

// ---- the list ----

void TfrmMain::OnGetData(KestListViewData& row) {
  // Each running row shows its own share while several files convert at once.
  const double progress = Driver().RunningJobs() > 1 ? Driver().RowProgress(row.index) : -1;
  const main_row r =
      MainRow_Texts(Driver().Files(), row.index, Driver().CurrentName(), Driver().MergeChosen(),
                    Driver().MergeItem(), core_->Ready(), progress);
  row.image_index = r.icon;
  row.caption = r.caption;
  row.sub_items.assign(r.cells.begin(), r.cells.end());
  // Tips are reset to one empty string per column; only columns marked status_tip get the row's
  // status tip.
  row.tips.assign(main_column_count, std::string());
  for (std::size_t i = 0; i < row.tips.size(); ++i)
    if (MainColumns()[i].status_tip) row.tips[i] = r.status_tip;
}

main_state TfrmMain::State() const {
  const file_list& files = core_->Driver().Files();
  main_state s;
  s.mode = mode_;
  s.count = files.Count();
  s.current = SelectedRow();
  // Asked only when both the file list and the view have rows, so row count − 1 is a valid index.
  if (s.count > 0 && list_->GetItemCount() > 0) {
    QItemSelectionModel* sel = list_->selectionModel();
    s.first_selected = sel->isRowSelected(0, QModelIndex());
    s.last_selected = sel->isRowSelected(s.count - 1, QModelIndex());
  }
  // The selected row comes from the view, which can lag behind the file list, so it is checked
  // against the file count first.
  if (s.current >= 0 && s.current < s.count) {
    s.current_has_output = !files.Item(s.current).output_path.empty();
    s.current_failed = !MainRow_FailureReason(files, s.current).empty();
  }
  return s;
}

void TfrmMain::RefreshRowActions() {
  const main_state s = State();
  const auto on = [&s](main_action id) { return MainAction_Enabled(id, s); };
  // Enabling comes first and disabling last: the button that will take the focus must already be
  // enabled, and a focused button that greys out would otherwise hand the focus to the next one in
  // the tab chain.
  for (const main_action_info& info : MainAction_Table())
    if (on(info.id)) Action(info.id)->setEnabled(true);
  // The batch's buttons hand the focus on before they go grey, so that it lands where the
  // work goes on (Convert to Stop, Stop back to Convert) and not on the next button in line.
  QWidget* had = focusWidget();
  // For example, after Convert starts a batch, Convert is disabled and Stop enabled, so the focus
  // on Convert moves to Stop.
  const bool leaving = (had == btnAdd_ && !on(main_action::input_open)) ||
                       (had == btnConvert_ && !on(main_action::convert)) ||
                       (had == btnStop_ && !on(main_action::stop)) ||
                       (had == btnPause_ && !on(main_action::pause));
  if (leaving) {
    // Stop, then Convert, then Open is the order of preference; the first enabled and visible
    // button other than the one left behind wins.
    for (kx_themed_button* next : {btnStop_, btnConvert_, btnAdd_})
      if (next != had && next->isEnabled() && next->isVisible()) {
        next->setFocus(Qt::OtherFocusReason);
        break;
      }
  }
  for (const main_action_info& info : MainAction_Table())
    if (!on(info.id)) Action(info.id)->setEnabled(false);
}

void TfrmMain::RefreshActions() {
  // Any deferred row count is applied first, so the enabled states and the list-or-picture choice
  // use the real row count.
  ApplyRowCount();
  RefreshRowActions();
  const bool rows = list_->GetItemCount() > 0;
  ui_->panAd->setVisible(!rows);
  list_->setVisible(rows);
  // With no files left the progress panel has nothing to show.
  if (Driver().Files().Count() == 0) HideProgressPanel();
}

void TfrmMain::ShowPauseCaption() {
  const QString caption = Driver().Paused() ? QStringLiteral("Resume") : QStringLiteral("Pause");
  Action(main_action::pause)->setText(caption);
  btnPause_->SetCaption(caption);
}

void TfrmMain::SetWindowMode(window_mode mode) {
  mode_ = mode;
  if (btnPause_) ShowPauseCaption();
  Trace("mode " + IntText(static_cast<int>(mode)) + " rows " + IntText(Driver().Files().Count()));
  // The probe is told when an add starts or stops, so it can measure that phase apart.
  lateness_->ModeChanged(mode == window_mode_adding);
  if (mode == window_mode_adding)
    Cursor_Busy();
  else if (mode == window_mode_idle)
    Cursor_Normal();
  RefreshActions();
  if (mode == window_mode_idle) {
    // The last session's list is back once its files are added.
    core_->AddingEnded();
    KeepListSoon();
  }
  // Files handed in while the window was busy are added by a queued call; the lambda checks again,
  // since the mode may have changed or the window ended before it runs.
  if (mode == window_mode_idle && !handed_files_.empty() && !ended_)
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (mode_ != window_mode_idle || ended_ || handed_files_.empty()) return;
          // std::exchange empties handed_files_ before AddFiles runs, so files handed in meanwhile
          // collect for the next idle turn.
          AddFiles(std::exchange(handed_files_, {}));
        },
        Qt::QueuedConnection);
}

void TfrmMain::SetRowCount(int count) {
  // Only the latest count is kept, so several calls before it is applied cost one SetItemCount.
  pending_rows_ = count;
  KeepListSoon();
  // While files are being added the list follows at most ten times a second: a repaint per
  // file costs more than a quick probe, and nobody reads rows that fast.
  if (mode_ == window_mode_adding && list_->GetItemCount() > 0 && rows_clock_.isValid() &&
      rows_clock_.elapsed() < 100)
    return;
  ApplyRowCount();
}

void TfrmMain::ApplyRowCount() {
  // −1 means no count is waiting.
  if (pending_rows_ < 0) return;
  const int rows = pending_rows_;
  pending_rows_ = -1;
  list_->SetItemCount(rows);
  rows_clock_.start();
}

void TfrmMain::SelectRow(int row) {
  ApplyRowCount();
  // The deferred count is applied first so the clamp sees the view's real size; a negative result,
  // as on an empty list, selects nothing.
  row = MainRows_Clamp(row, list_->GetItemCount());
  if (row < 0) return;
  list_->SelectRange(row, 1);
  list_->ScrollToSelected();
  list_->RefreshRows();
}

int TfrmMain::SelectedRow() const {
  return list_->SelectedRow();
}

void TfrmMain::RepaintList() {
  ApplyRowCount();
  list_->RefreshRows();
  KeepListSoon();
  // A screen reader hears a row's new status (Done, ERROR) without reading the list again.
  if (QAccessible::isActive())
    for (int row : MainRows_StatusChanges(Driver().Files(), row_statuses_))
      list_->AnnounceRowChange(row);
}

void TfrmMain::WakeUp() {
  // Any thread, often: one queued pump at a time.
  if (wake_posted_.exchange(true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before pumping, so a wake-up arriving during Pump posts a new pump and is not
        // lost.
        wake_posted_.store(false);
        PumpDriver();
      },
      Qt::QueuedConnection);
}

void TfrmMain::FileStarted(int row) {
  Trace("started " + IntText(row) + " running " + IntText(Driver().RunningJobs()));
}

void TfrmMain::FileEnded(int /*row*/) {
  KeepListSoon();
}

void TfrmMain::KeepListSoon() {
  // While files are added or converted the list changes all the time: it is kept every two
  // seconds then (the end of a batch at once), and a moment after a change otherwise.
  const int interval = mode_ == window_mode_idle ? 300 : 2000;
  // A pending write due within the interval is left alone, so a stream of calls cannot push it
  // back for ever; one due later is brought forward. For example, a write 1500 ms away when the
  // window turns idle is restarted at 300 ms.
  if (keep_timer_->isActive() && keep_timer_->remainingTime() <= interval) return;
  keep_timer_->start(interval);
}

void TfrmMain::BatchStarted(int files) {
  Trace("batch " + IntText(files) + " files, " + IntText(Driver().JobsAtOnce()) + " at once");
  core_->BatchStarted();
  KeepListSoon();
  desktop_->Started(files);
  lateness_->BatchStarted();
}

void TfrmMain::BatchEnded() {
  Trace("batch ended");
  lateness_->BatchEnded();
  ShowPauseCaption();
  // Only done and error rows are counted; rows in other states count as neither.
  int converted = 0, failed = 0;
  const file_list& files = Driver().Files();
  for (int i = 0; i < files.Count(); ++i) {
    if (files.Item(i).status == status_done) ++converted;
    if (files.Item(i).status == status_error) ++failed;
  }
  desktop_->Ended(converted, failed, core_->Settings().LastOutputFolder(),
                  core_->Settings().NotifyBatchEnd());
  // Every row's last status is on disk at once.
  core_->BatchEnded();
}

void TfrmMain::NewsPublished() {
  // Messages open outside the pump, from the event loop, as any command's would.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!ended_) Driver().ShowNews();
      },
      Qt::QueuedConnection);
}

void TfrmMain::PumpDriver() {
  // After the window has ended the driver is still pumped while busy, so its work can wind down;
  // once it is idle nothing more runs.
  if (ended_ && !Driver().Busy()) return;
  Driver().Pump();
  // Picks up a row count that SetRowCount held back while adding, once 100 ms have passed.
  if (pending_rows_ >= 0 && rows_clock_.elapsed() >= 100) ApplyRowCount();
  if (Driver().Busy()) {
    if (!pump_timer_->isActive()) pump_timer_->start();
  } else {
    // The timer only runs while the driver is busy; when the work stops the commands are
    // re-enabled at once.
    pump_timer_->stop();
    RefreshActions();
  }
}

// ---- progress panel ----

void TfrmMain::SetTitle(const std::string& title) {
  // The taskbar shows the window title: the progress while a batch runs, else the caption.
  setWindowTitle(title == main_app_title ? Q(main_caption) : Q(title));
}

QLabel* TfrmMain::ValueLabel(progress_label which) const {
  switch (which) {
    case progress_label::input:
      return ui_->labInputFile;
    case progress_label::output:
      return ui_->labOutputFile;
    case progress_label::profile:
      return ui_->labProfile;
    case progress_label::elapsed:
      return ui_->labElapTime;
    // The remaining time label is also the fallback for any value not listed.
    default:
      return ui_->labRemTime;
  }
}

QCheckBox* TfrmMain::ShutdownBox() const {
  return ui_->chkShutDown;
}

QWidget* TfrmMain::AdPanel() const {
  return ui_->panAd;
}

QLabel* TfrmMain::AdImage() const {
  return ui_->imageAd;
}

kx_themed_button* TfrmMain::Button(const char* name) const {
  return findChild<kx_themed_button*>(QString::fromLatin1(name));
}

void TfrmMain::SetProgressLabel(progress_label which, const std::string& text) {
  // The full text is kept apart from the label, so after a resize it can be elided again from the
  // original rather than from an already shortened one.
  label_texts_[static_cast<std::size_t>(which)] = QString::fromStdString(text);
  ShowLabelText(which);
}

void TfrmMain::ShowLabelText(progress_label which) {
  QLabel* label = ValueLabel(which);
  const QString& full = label_texts_[static_cast<std::size_t>(which)];
  // Long paths lose their middle, not their file name.
  label->setText(label->fontMetrics().elidedText(full, Qt::ElideMiddle, label->width()));
  // The tooltip carries the full text only when the label shows it shortened.
  label->setToolTip(label->text() == full ? QString() : full);
  // Read out whole, with the caption it stands beside ("Elapsed time: 00:01:05").
  const std::array<QLabel*, 5> captions{ui_->labInputCaption, ui_->labOutputCaption,
                                        ui_->labProfileCaption, ui_->labElapCaption,
                                        ui_->labRemCaption};
  const QString name = captions[static_cast<std::size_t>(which)]->text() + QLatin1Char(' ') + full;
  // The accessible name is only set when it differs from the current one.
  if (label->accessibleName() != name) label->setAccessibleName(name);
}

void TfrmMain::SetProgressBar(double fraction) {
  panProgressBar_->SetPosition(fraction);
}

void TfrmMain::ShowProgressPanel() {
  if (panProgress_->isHidden()) panProgress_->show();
}

void TfrmMain::HideProgressPanel() {
  // Returns early when already hidden, so the balloon and list are not touched twice.
  if (panProgress_->isHidden()) return;
  panProgress_->hide();
  HideBalloon();
  RepaintList();
}

void TfrmMain::ShowHidePanelCommand(bool visible) {
  btnHideProgress_->setVisible(visible);
}

void TfrmMain::ShowShutdownBox(bool visible, bool untick) {
  // The box is unticked before it is hidden, so a hidden box never keeps a shutdown request.
  if (untick) ShutdownBox()->setChecked(false);
  ShutdownBox()->setVisible(visible);
}

bool TfrmMain::ShutdownTicked() const {
  return ShutdownBox()->isChecked();
}

// ---- balloon ----

void TfrmMain::ShowBalloon(const std::string& text) {
  // An empty text shows nothing and leaves any balloon in place.
  if (text.empty()) return;
  Trace("balloon " + text);
  balloon_text_ = text;
  // Beside the output Explore button: the files it speaks of are behind it.
  const QRect ref = btnOutputExplore_->geometry();
  Balloon_Show(text, panBottom_, ref.x() + ref.width() + 20, ref.y() + 2, 0, 0, 0);
  // The shown balloon window is kept so FitBalloon and BalloonVisible can reach it; HideBalloon
  // clears the pointer again.
  balloon_ = Balloon_Get(true);
  FitBalloon();
}

void TfrmMain::FitBalloon() {
  // Wrapped at half the screen the text may run past the window's edge: then it wraps at
  // what is left beside the button.
  if (!balloon_ || !balloon_->isVisible()) return;
  const QRect r = balloon_->geometry();
  const int room = panBottom_->width() - 10 - r.x();
  // For example, in a 1000-pixel panel a balloon at x 700 and 400 wide ends at 1100, past 990,
  // with 290 pixels of room, so the text is wrapped again at 270; with less than 80 pixels of room
  // it is left as it is.
  if (r.x() + r.width() <= panBottom_->width() - 10 || room < 80) return;
  // The rectangle is the wrapped text plus 20 pixels.
  balloon_->Hint_Show(balloon_->Hint_CalcRect(room - 20, balloon_->Text()).translated(r.topLeft()),
                      balloon_->Text());
}

void TfrmMain::HideBalloon() {
  balloon_text_.clear();
  if (balloon_) Balloon_Hide();
  balloon_ = nullptr;
}

bool TfrmMain::BalloonVisible() const {
  return balloon_ && balloon_->isVisible();
}

// ---- dialogs and the desktop ----

bool TfrmMain::ShowOutputDialog(output_format_rec& rec) {
  // Custom formats are saved as soon as they are made or deleted, the dialog's choices when
  // it closes.
  rec.profiles_changed = [this] { core_->SaveSettings(); };
  // With no dialog installed the answer is "do not start", yet the core is still told the dialog
  // closed so the choices are saved.
  const bool start = output_dialog ? output_dialog(rec) : false;
  core_->OutputDialogClosed(rec);
  return start;
}

void TfrmMain::TakeHandedFiles(const std::vector<std::string>& paths) {
  Trace("handed " + IntText(static_cast<long long>(paths.size())));
  // The window is brought forward even when the files are only queued.
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
  // Added as if dropped, once the window is idle (before the start-up: after its files).
  if (!started_) {
    start_files_.insert(start_files_.end(), paths.begin(), paths.end());
    return;
  }
  handed_files_.insert(handed_files_.end(), paths.begin(), paths.end());
  // Calling SetWindowMode with the current idle mode posts the add at once; when not idle the next
  // switch to idle adds them.
  if (mode_ == window_mode_idle) SetWindowMode(mode_);
}

bool TfrmMain::Closing() const {
  // Also true while the window is still open but the driver has been asked to exit or to stop and
  // exit.
  return ended_ || core_->Driver().ExitRequested() ||
         core_->Driver().StopRequest() == stop_and_exit;
}

void TfrmMain::CloseBySignal() {
  Trace("signal close");
  core_->RequestExit();
  // Whatever dialog or menu is open is cancelled, as Esc would: its modal loop ends, and what
  // it answers starts nothing new (the driver refuses once exit is requested). Closed from the
  // innermost out, each once.
  bool closed_any = true;
  // Each pass rejects every visible dialog and closes every visible menu, then looks again for
  // windows that opened while those closed; at most eight passes run, and a pass that closes
  // nothing ends the loop.
  for (int pass = 0; pass < 8 && closed_any; ++pass) {
    closed_any = false;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top == this || !top->isVisible()) continue;
      if (auto* dialog = qobject_cast<QDialog*>(top)) {
        Trace("signal closes " + dialog->windowTitle().toStdString());
        dialog->reject();
        closed_any = true;
      } else if (auto* menu = qobject_cast<QMenu*>(top)) {
        menu->close();
        closed_any = true;
      }
    }
  }
  // The core already has the exit request, so the close that follows proceeds.
  close();
}

bool TfrmMain::ChooseOutputFolder(const std::string& start, std::string& chosen) {
  std::string folder = start;
  // On cancel chosen is left as it was.
  if (!Dlg_SelectFolder("Select Output Folder", folder)) return false;
  chosen = folder;
  return true;
}

void TfrmMain::PlaySound(const std::string& path) {
  Sound_PlayChime(path);
}

void TfrmMain::ExploreFolder(const std::string& folder) {
  if (!Explorer_Open(folder)) Msg_Error(Shell_NoProgramText(folder));
}

void TfrmMain::ExploreFile(const std::string& path) {
  if (!Explorer_Select(path)) Msg_Error(Shell_NoProgramText(path));
}

bool TfrmMain::PowerOff() {
  return System_Shutdown();
}

// ---- drag and drop ----

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
  // Drops are refused while adding or converting, so the cursor shows it before the drop.
  if (event->mimeData()->hasUrls() && mode_ == window_mode_idle) event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event) {
  // The list must not change under a running batch or a running add.
  if (mode_ != window_mode_idle) return;
  std::vector<std::string> paths;
  // Only local files are taken; other URLs are skipped.
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  event->acceptProposedAction();
  // After the drop has returned to the source.
  QMetaObject::invokeMethod(
      this,
      [this, paths] {
        if (mode_ == window_mode_idle) AddFiles(paths);
      },
      Qt::QueuedConnection);
}

void TfrmMain::AddFiles(const std::vector<std::string>& paths) {
  Driver().AddFiles(paths);
  PumpDriver();
}

// ---- commands ----

void TfrmMain::RunAction(main_action id) {
  // Calls from the split-button arrows and from code bypass QAction's own check, so a disabled
  // command is refused here too.
  if (!Action(id)->isEnabled()) return;
  switch (id) {
    case main_action::input_open:
      InputOpen();
      break;
    case main_action::input_open_folder:
      InputOpenFolder();
      break;
    case main_action::input_delete_selected:
      Remove(main_removal::selected);
      break;
    case main_action::input_delete_menu:
      RemoveMenu();
      break;
    case main_action::convert:
      // Options' "Files converted at once"; 0 is automatic: every core for formats without
      // video, one file at a time for video.
      Driver().SetConvertJobs(core_->Settings().ConvertJobs());
      // The job count and grouping are read from the settings on each Convert, so changes made in
      // the options apply to the next batch.
      Driver().SetGroupShortFiles(core_->Settings().Flag("GroupShortFiles"));
      Driver().Convert();
      PumpDriver();
      break;
    case main_action::stop:
      Driver().RequestStop();
      PumpDriver();
      break;
    case main_action::pause:
      // Pause toggles; the button and action captions follow through ShowPauseCaption.
      Driver().SetPaused(!Driver().Paused());
      Trace(Driver().Paused() ? "paused" : "resumed");
      ShowPauseCaption();
      break;
    case main_action::exit:
      close();
      break;
    case main_action::input_play:
      InputPlay();
      break;
    case main_action::input_explore:
      InputExplore();
      break;
    case main_action::input_adjust:
      InputAdjust();
      break;
    case main_action::output_play:
      OutputPlay();
      break;
    case main_action::output_explore:
      OutputExplore(false);
      break;
    case main_action::move_up:
      Move(true);
      break;
    case main_action::move_down:
      Move(false);
      break;
    case main_action::select_all:
      Trace("select all");
      list_->SelectAll();
      RefreshRowActions();
      break;
    case main_action::hide_progress:
      HideProgressPanel();
      break;
    case main_action::buy_beer:
      open_link("buy_beer");
      break;
    case main_action::tutorials:
      open_link("tutorials");
      break;
    case main_action::home_page:
      open_link("home_page");
      break;
    case main_action::settings:
      // The list-keeping choice reaches the core and the settings are saved only when the options
      // dialog returns true.
      if (ShowOptions(core_->Settings(), this)) {
        core_->SetKeepList(core_->Settings().KeepList());
        core_->SaveSettings();
      }
      break;
    case main_action::about:
      ShowAbout(this);
      break;
    case main_action::screenshot_1024x768:
      Wnd_SetSize(this, 1024, 768);
      break;
    case main_action::screenshot_1280x720:
      Wnd_SetSize(this, 1280, 720);
      break;
    case main_action::program_menu:
      ProgramMenu();
      break;
    case main_action::list_menu:
      if (list_->isVisible()) {
        const int row = SelectedRow();
        // The menu opens at the selected row's centre, or at the viewport's top-left corner when
        // no row is selected or the row is not visible.
        const QRect r = row >= 0 ? list_->visualRect(list_->model()->index(row, 0)) : QRect();
        ListMenu(list_->viewport()->mapToGlobal(r.isValid() ? r.center() : QPoint(0, 0)));
      }
      break;
    case main_action::why_failed: {
      const std::string why = MainRow_FailureText(Driver().Files(), SelectedRow());
      // Nothing opens when the selected row gives no failure text.
      if (!why.empty()) Msg_Error(why);
      break;
    }
  }
}

void TfrmMain::InputOpen() {
  std::string path = core_->Settings().LastInputFolder();
  int filter_index = 1;
  std::vector<std::string> files = Dlg_OpenFiles("Open Files", path, "All Files|*.*", filter_index);
  if (files.empty()) return;
  // The folder of the first chosen file is remembered as the next starting folder.
  core_->Settings().SetLastInputFolder(FolderPart(files.front()));
  AddFiles(files);
}

void TfrmMain::InputOpenFolder() {
  std::string folder = core_->Settings().LastInputFolder();
  if (!select_folder || !select_folder(folder) || folder.empty()) return;
  // The next time starts beside this folder, as with the files opened.
  std::string parent = folder;
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  core_->Settings().SetLastInputFolder(FolderPart(parent));
  AddFiles({folder});
}

void TfrmMain::OpenMenu() {
  kx_menu* menu = kx_menu::Create();
  menu->AddActionItem("", Action(main_action::input_open));
  menu->AddActionItem("", Action(main_action::input_open_folder));
  menu->PopupBelow(btnAdd_, 0, 0);
}

void TfrmMain::Remove(main_removal kind) {
  // The balloon and progress panel describe rows that may be going, so both are hidden first.
  HideBalloon();
  HideProgressPanel();
  QItemSelectionModel* sel = list_->selectionModel();
  // MainRows_Remove gets the view's selection through a callback and returns the row to select
  // afterwards, or a negative value for none.
  const int current = MainRows_Remove(
      Driver().Files(), kind, [sel](int i) { return sel->isRowSelected(i, QModelIndex()); },
      SelectedRow());
  // Removing rows can change which item is the merged one, so it is recomputed before the list is
  // resized.
  Driver().RecomputeMergeItem();
  list_->SetItemCount(Driver().Files().Count());
  if (current >= 0) SelectRow(current);
  RefreshActions();
  KeepListSoon();
  Trace("removed, rows " + IntText(Driver().Files().Count()));
}

void TfrmMain::RemoveMenu() {
  kx_menu* menu = kx_menu::Create();
  // Removing rows under a running batch would pull its files away.
  const bool idle = mode_ == window_mode_idle;
  // Both entries are shown but greyed out unless the window is idle; the first also needs at least
  // one converted file.
  menu->AddMethodItem("Remove already converted files", {}, idle && Driver().AnyConverted(),
                      [this] { Remove(main_removal::converted); });
  menu->AddMethodItem("Remove all", {}, idle, [this] { Remove(main_removal::all); });
  menu->PopupBelow(btnRemove_, 0, 0);
}

void TfrmMain::ProgramMenu() {
  kx_menu* menu = kx_menu::Create();
  for (main_action id : {main_action::settings, main_action::home_page, main_action::about})
    menu->AddActionItem("", Action(id));
  menu->PopupBelow(btnExit_, 0, 0);
}

void TfrmMain::ListMenu(const QPoint& at) {
  kx_menu* menu = kx_menu::Create();
  menu->AddActionItem("", Action(main_action::input_play));
  menu->AddActionItem("", Action(main_action::input_explore));
  menu->AddActionItem("", Action(main_action::input_adjust));
  menu->AddSeparator();
  menu->AddActionItem("", Action(main_action::output_play));
  menu->AddActionItem("", Action(main_action::output_explore));
  menu->AddSeparator();
  menu->AddActionItem("", Action(main_action::input_open_folder));
  // The failure entry is added only when it is enabled, rather than shown greyed out.
  if (Action(main_action::why_failed)->isEnabled()) {
    menu->AddSeparator();
    menu->AddActionItem("", Action(main_action::why_failed));
  }
  menu->Popup(at.x(), at.y());
}

void TfrmMain::Move(bool up) {
  file_list& files = Driver().Files();
  QItemSelectionModel* sel = list_->selectionModel();
  // The view's selection is copied into the file list, since MoveUp and MoveDown act on the files'
  // own selected marks.
  for (int i = 0; i < files.Count(); ++i)
    files.SetSelected(i, sel->isRowSelected(i, QModelIndex()));
  if (up)
    files.MoveUp();
  else
    files.MoveDown();
  // The moved rows stay selected, as contiguous ranges.
  QItemSelection moved;
  QAbstractItemModel* model = list_->model();
  int first_selected = -1;
  // Consecutive selected rows are joined into one range; for example, with rows 1, 2 and 4 marked
  // after the move, ranges 1–2 and 4 are selected and row 1 becomes current.
  for (int i = 0; i < files.Count();) {
    if (!files.IsSelected(i)) {
      ++i;
      continue;
    }
    int j = i;
    while (j + 1 < files.Count() && files.IsSelected(j + 1)) ++j;
    moved.select(model->index(i, 0), model->index(j, 0));
    if (first_selected < 0) first_selected = i;
    i = j + 1;
  }
  if (first_selected >= 0)
    sel->setCurrentIndex(model->index(first_selected, 0), QItemSelectionModel::NoUpdate);
  sel->select(moved, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  RepaintList();
  RefreshActions();
}

void TfrmMain::InputPlay() {
  const int row = SelectedRow();
  if (row < 0 || row >= Driver().Files().Count()) return;
  const std::string path = Driver().Files().Item(row).input_path;
  // The file is checked first, so a deleted or renamed input gives a clear message instead of the
  // shell's error.
  if (!File_IsThere(path))
    Msg_Error("Input file not found. Could be it was deleted or renamed.");
  else if (!Shell_Open(path))
    Msg_Error(Shell_NoProgramText(path));
  HideBalloon();
}

void TfrmMain::InputExplore() {
  const int row = SelectedRow();
  if (row >= 0 && row < Driver().Files().Count())
    ExploreFile(Driver().Files().Item(row).input_path);
  HideBalloon();
}

void TfrmMain::InputAdjust() {
  const int row = SelectedRow();
  if (row < 0 || row >= Driver().Files().Count()) return;
  file_item& item = Driver().Files().Item(row);
  // After OK the row goes back to status_convert, so its adjusted settings take effect on the next
  // Convert.
  if (adjust_dialog && adjust_dialog(item)) {
    item.status = status_convert;
    RepaintList();
  }
  HideBalloon();
}

void TfrmMain::OutputPlay() {
  const int row = SelectedRow();
  if (row < 0 || row >= Driver().Files().Count()) return;
  const std::string path = Driver().Files().Item(row).output_path;
  // An empty output path means the row has not been converted, which is only a warning; a path
  // whose file is gone is an error.
  if (path.empty())
    Msg_Warning("The file was not converted yet.");
  else if (!File_IsThere(path))
    Msg_Error("Output file not found. Could be it was deleted or renamed.");
  else if (!Shell_Open(path))
    Msg_Error(Shell_NoProgramText(path));
  HideBalloon();
}

void TfrmMain::OutputExplore(bool keep_balloon) {
  const int row = SelectedRow();
  // Without a selected row that has output, the last output folder is opened instead.
  if (row >= 0 && row < Driver().Files().Count() && !Driver().Files().Item(row).output_path.empty())
    ExploreFile(Driver().Files().Item(row).output_path);
  else
    ExploreFolder(core_->Settings().LastOutputFolder());
  // keep_balloon lets a caller open the folder while the balloon stays on screen.
  if (!keep_balloon) HideBalloon();
}

void TfrmMain::AdMouse(const QPoint& at, bool press) {
  QLabel* image = ui_->imageAd;
  const QPixmap pic = image->pixmap();
  if (pic.isNull()) return;
  // The device-independent size matches the widget's coordinates when the pixmap was drawn for a
  // high pixel ratio.
  const QSize size = pic.deviceIndependentSize().toSize();
  int x = 0, y = 0;
  AdZone_Origin(image->width(), image->height(), size.width(), size.height(), x, y);
  // The mouse position is made relative to the picture's top-left corner inside the label before
  // the link is looked up.
  const std::string_view link = AdZone_LinkAt(at.x() - x, at.y() - y);
  if (press) {
    if (!link.empty() && open_link) open_link(link);
  } else {
    image->setCursor(link.empty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
  }
}
