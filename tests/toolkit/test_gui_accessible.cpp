// What the owner-drawn controls tell assistive technology, read through Qt's accessibility
// interfaces as the AT-SPI bridge reads them: role, name, description, state, value, actions,
// the events that announce changes, and the keys that press the buttons.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <vector>

#include "toolkit/gui_hint_window.h"
#include "toolkit/gui_list_view.h"
#include "toolkit/gui_msg_form.h"
#include "toolkit/gui_themed_button.h"
#include "toolkit/gui_themed_control.h"
#include "toolkit/gui_themed_progress.h"

namespace {

// Every check reads the widget through the interface Qt's accessibility framework builds for it,
// so the test sees what an assistive reader would see, not the widget's own API.
QAccessibleInterface* Access(QObject* object) {
  return QAccessible::queryAccessibleInterface(object);
}

// Null when there is no interface or it offers no actions. Callers that dereference it directly
// rely on the first test asserting an action interface for each button.
QAccessibleActionInterface* Actions(QObject* object) {
  QAccessibleInterface* iface = Access(object);
  return iface ? iface->actionInterface() : nullptr;
}

// Each test gets a shown 400 by 200 top-level window, plus two lists that record, in order, which
// themed buttons emitted clicked or dropDown.
class Accessible : public testing::Test {
 protected:
  // Keys, focus and activation only work on an exposed window; the ASSERT stops the test in SetUp
  // if the window never appears.
  void SetUp() override {
    window_.resize(400, 200);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }
  // The window owns the button, so each test's buttons are destroyed with the fixture; only the
  // signal wiring into clicks_ and drops_ is extra.
  kx_themed_button* Button(const QString& caption, int mode = kx_button_plain) {
    auto* b = new kx_themed_button(&window_);
    // Button() parents the new button before this line runs, so children() already counts it. The
    // first button sees 1 and sits at x=100, the second at 190, the third at 280 and the fourth at
    // 10 (4 % 4 == 0). children() counts every QObject child, not only buttons.
    b->setGeometry(10 + 90 * (window_.children().size() % 4), 10, 80, 60);
    b->SetCaption(caption);
    b->SetButtonMode(mode);
    b->show();
    // The button is the lambda's context object, so the connection ends when the button is
    // destroyed; the vectors keep the pointers only for comparison.
    QObject::connect(b, &kx_themed_button::clicked, b, [this, b] { clicks_.push_back(b); });
    QObject::connect(b, &kx_themed_button::dropDown, b, [this, b] { drops_.push_back(b); });
    return b;
  }
  QWidget window_;
  std::vector<kx_themed_button*> clicks_, drops_;
};

// The four buttons cover the plain, split, toggle and disabled cases. The table gives, for each
// one, the role, name, description, state bits and action list it must expose.
TEST_F(Accessible, ThemedButtonsSayWhatTheyAreAndWhatTheyDo) {
  // The ampersand marks a mnemonic; the accessible name is expected without it, as "Convert".
  kx_themed_button* convert = Button(QStringLiteral("&Convert"));
  convert->setToolTip(QStringLiteral("Convert files (you will be asked for details)"));
  // The key text is expected back later as the key binding of the press action.
  convert->SetKeyText(QStringLiteral("F9"));
  kx_themed_button* remove = Button(QStringLiteral("Remove"), kx_button_split);
  kx_themed_button* toggle = Button(QStringLiteral("Loop"));
  // With a group index and allow_all_up set, this button is expected to read as a checkable check
  // box rather than a plain button.
  toggle->group_index = 7;
  toggle->allow_all_up = true;
  kx_themed_button* off = Button(QStringLiteral("Stop"));
  off->setEnabled(false);

  struct button_case {
    kx_themed_button* button;
    QAccessible::Role role;
    const char* name;
    const char* description;
    QStringList actions;
    bool disabled, has_popup, checkable;
  };
  // The action lists are compared whole, so order matters: a split button must list press before
  // show-menu.
  const QString press = QAccessibleActionInterface::pressAction();
  const QString menu = QAccessibleActionInterface::showMenuAction();
  const std::vector<button_case> cases = {
      {convert,
       QAccessible::Button,
       "Convert",
       "Convert files (you will be asked for details)",
       {press},
       false,
       false,
       false},
      {remove, QAccessible::Button, "Remove", "", {press, menu}, false, true, false},
      {toggle, QAccessible::CheckBox, "Loop", "", {press}, false, false, true},
      {off, QAccessible::Button, "Stop", "", {press}, true, false, false},
  };
  // SCOPED_TRACE tags each failure with the button name. Every button, even the disabled one, is
  // expected to be focusable and to expose no child elements.
  for (const button_case& c : cases) {
    SCOPED_TRACE(c.name);
    QAccessibleInterface* iface = Access(c.button);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), c.role);
    EXPECT_EQ(iface->text(QAccessible::Name).toStdString(), c.name);
    EXPECT_EQ(iface->text(QAccessible::Description).toStdString(), c.description);
    EXPECT_EQ(iface->state().disabled, c.disabled);
    EXPECT_EQ(iface->state().hasPopup, c.has_popup);
    EXPECT_EQ(iface->state().checkable, c.checkable);
    EXPECT_TRUE(iface->state().focusable);
    EXPECT_EQ(iface->childCount(), 0);
    ASSERT_NE(iface->actionInterface(), nullptr);
    EXPECT_EQ(iface->actionInterface()->actionNames(), c.actions);
  }
  EXPECT_EQ(Actions(convert)->keyBindingsForAction(press), QStringList{QStringLiteral("F9")});

  // The actions do what a click does, once the event loop runs (a command may open a modal
  // dialog, and the caller waits for the action to return); a disabled button does nothing.
  Actions(convert)->doAction(press);
  // Show-menu on the split button is expected to emit dropDown, never clicked.
  Actions(remove)->doAction(menu);
  Actions(toggle)->doAction(press);
  Actions(off)->doAction(press);
  // Nothing has fired yet: the actions are expected to queue their effect instead of emitting
  // during doAction.
  EXPECT_TRUE(clicks_.empty());
  // The 20 ms wait lets the queued presses run. Clicks are expected in call order, and the
  // disabled button contributes nothing.
  QTest::qWait(20);
  EXPECT_EQ(clicks_, (std::vector<kx_themed_button*>{convert, toggle}));
  EXPECT_EQ(drops_, std::vector<kx_themed_button*>{remove});
  // After its press the toggle stays down, and the accessible state must report it as checked.
  EXPECT_TRUE(toggle->Down());
  EXPECT_TRUE(Access(toggle)->state().checked);

  // The focus shows in the state, and a caption change in the name.
  window_.activateWindow();
  // Focus is only tracked in an active window, so activation is awaited before focus is set.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  convert->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(Access(convert)->state().focused);
  // The interface is queried again after the caption change; the new caption must be its name.
  convert->SetCaption(QStringLiteral("Resume"));
  EXPECT_EQ(Access(convert)->text(QAccessible::Name), QStringLiteral("Resume"));
}

TEST_F(Accessible, KeysPressTheFocusedButtonAndOpenTheArrowsMenu) {
  kx_themed_button* plain = Button(QStringLiteral("Open"));
  kx_themed_button* split = Button(QStringLiteral("Exit"), kx_button_split);
  // Tab focus only: the keyboard can reach the button.
  EXPECT_EQ(plain->focusPolicy(), Qt::TabFocus);  // a mouse click leaves the focus alone
  struct key_case {
    kx_themed_button* button;
    int key;
    Qt::KeyboardModifiers mods;
    int clicks, drops;
  };
  // The rows expect these results. Space, Return and keypad Enter press a plain button once.
  // Alt+Down and F4 open the menu only on a split button. Ctrl+Space does nothing.
  const std::vector<key_case> cases = {
      {plain, Qt::Key_Space, Qt::NoModifier, 1, 0},
      {plain, Qt::Key_Return, Qt::NoModifier, 1, 0},
      {plain, Qt::Key_Enter, Qt::KeypadModifier, 1, 0},
      {plain, Qt::Key_Down, Qt::AltModifier, 0, 0},  // no arrow, no menu
      {split, Qt::Key_Down, Qt::AltModifier, 0, 1},
      {split, Qt::Key_F4, Qt::NoModifier, 0, 1},
      {split, Qt::Key_Space, Qt::ControlModifier, 0, 0},
  };
  for (const key_case& c : cases) {
    // The lists are cleared for each row, so the counts cover one key press only.
    clicks_.clear();
    drops_.clear();
    // keyClick sends the press and release straight to the button widget.
    QTest::keyClick(c.button, static_cast<Qt::Key>(c.key), c.mods);
    // The key code and modifiers are streamed so a failing row can be identified.
    EXPECT_EQ(static_cast<int>(clicks_.size()), c.clicks) << c.key << " " << c.mods;
    EXPECT_EQ(static_cast<int>(drops_.size()), c.drops) << c.key << " " << c.mods;
  }
  clicks_.clear();
  // A disabled button must ignore Space as well.
  plain->setEnabled(false);
  QTest::keyClick(plain, Qt::Key_Space);
  EXPECT_TRUE(clicks_.empty());
}

// A position of 0.425 is expected to appear as a percentage: 0.425 × 100 = 42.5. It shows as the
// text "42.5%" and as a value in the range 0 to 100.
TEST(AccessibleProgress, IsAProgressBarWithItsValueAndText) {
  kx_themed_progress bar;
  bar.resize(200, 20);
  bar.SetPosition(0.425);
  QAccessibleInterface* iface = Access(&bar);
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->role(), QAccessible::ProgressBar);
  EXPECT_EQ(iface->text(QAccessible::Value), QStringLiteral("42.5%"));
  QAccessibleValueInterface* value = iface->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), 42.5);
  EXPECT_DOUBLE_EQ(value->minimumValue().toDouble(), 0.0);
  EXPECT_DOUBLE_EQ(value->maximumValue().toDouble(), 100.0);
}

// A themed panel reads as a pane holding its controls; the surface it paints is no control.
TEST(AccessiblePanel, HoldsItsControlsButNotItsBackground) {
  kx_themed_panel panel;
  auto* button = new kx_themed_button(&panel);
  auto* bar = new kx_themed_progress(&panel);
  QAccessibleInterface* iface = Access(&panel);
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->role(), QAccessible::Pane);
  // Exactly two children: the button and the bar, in creation order. The surface the panel paints
  // is not counted.
  ASSERT_EQ(iface->childCount(), 2);
  EXPECT_EQ(iface->child(0)->object(), button);
  EXPECT_EQ(iface->child(1)->object(), bar);
  EXPECT_EQ(iface->indexOfChild(Access(bar)), 1);
  // An index of -1 means the surface's interface is not among the panel's children.
  EXPECT_EQ(iface->indexOfChild(Access(&panel.Surface())), -1);
}

// The balloon is an alert whose name is its text. (That changes are announced as they happen
// is seen through the AT-SPI bus in e2e_accessible.sh: offscreen, accessibility stays off.)
TEST(AccessibleBalloon, IsAnAlertThatSaysItsText) {
  kx_hint_window balloon;
  balloon.Hint_Show(QRect(0, 0, 200, 60), "Done. Click the right-hand set");
  QAccessibleInterface* iface = Access(&balloon);
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->role(), QAccessible::AlertMessage);
  EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Done. Click the right-hand set"));
  // The same interface, shown again with new text, must report the new name.
  balloon.Hint_Show(QRect(0, 0, 200, 60), "Stopped.");
  EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Stopped."));
}

// A row's cells read with their current texts, and a failed file's reason is the description
// of its status cell.
TEST(AccessibleList, AFailedRowsReasonIsItsStatusCellsDescription) {
  KestListView view;
  view.AddColumn(QStringLiteral("Input File"), 100, 0);
  view.AddColumn(QStringLiteral("Status"), 100, 0);
  std::string status = "Convert";
  // Row data is pulled through this callback from the captured status each time it is read.
  // Changing status therefore changes what the next read returns, and row 1's tip is set only when
  // its status is ERROR.
  view.on_get_data = [&](KestListView&, KestListViewData& row) {
    row.caption = "clip" + std::to_string(row.index) + ".mkv";
    row.sub_items = {row.index == 1 ? status : "Convert"};
    row.tips = {"", row.index == 1 && status == "ERROR" ? "Unsupported codec" : ""};
  };
  view.SetItemCount(3);
  view.resize(300, 200);
  view.show();
  QAccessibleInterface* iface = Access(&view);
  ASSERT_NE(iface, nullptr);
  QAccessibleTableInterface* table = iface->tableInterface();
  ASSERT_NE(table, nullptr);

  // Row 1, column 1 is the Status cell of the second row; column 0 holds the caption.
  QAccessibleInterface* cell = table->cellAt(1, 1);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->text(QAccessible::Name), QStringLiteral("Convert"));
  EXPECT_EQ(cell->text(QAccessible::Description), QString());
  status = "ERROR";
  // The change is announced, then the cell is queried again; it must show the new status and the
  // failure reason.
  view.AnnounceRowChange(1);
  cell = table->cellAt(1, 1);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->text(QAccessible::Name), QStringLiteral("ERROR"));
  EXPECT_EQ(cell->text(QAccessible::Description), QStringLiteral("Unsupported codec"));
}

// The message dialog is a dialog whose text, icon and buttons are readable, and a button
// pressed through its action answers the question.
TEST(AccessibleMessage, TextAndButtonsAreReadableAndPressable) {
  MsgForm_SetPpi(96);
  msg_dlg_rec r;
  r.title = "Question";
  r.text = "Stop current conversion?";
  r.kind = msg_kind_question;
  r.button_count = 2;
  r.buttons[0] = {"&Yes", msg_result_yes, true, false, 100};
  r.buttons[1] = {"&No", msg_result_no, false, true, 100};
  // The result starts as No, so finding Yes at the end shows that the accessible press answered
  // the dialog.
  r.result = msg_result_no;
  TfrmMsgDlg dialog(r);
  QAccessibleInterface* iface = Access(&dialog);
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->role(), QAccessible::Dialog);
  EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Question"));
  EXPECT_EQ(iface->text(QAccessible::Description), QStringLiteral("Stop current conversion?"));
  QStringList texts, buttons, graphics;
  QAccessibleInterface* yes = nullptr;
  // The dialog's children are sorted by role. The test expects one static text, one graphic named
  // after the kind, and two buttons whose names have the mnemonic removed.
  for (int i = 0; i < iface->childCount(); ++i) {
    QAccessibleInterface* child = iface->child(i);
    if (child->role() == QAccessible::StaticText) texts << child->text(QAccessible::Name);
    if (child->role() == QAccessible::Graphic) graphics << child->text(QAccessible::Name);
    if (child->role() == QAccessible::Button) {
      buttons << child->text(QAccessible::Name);
      if (child->text(QAccessible::Name) == QStringLiteral("Yes")) yes = child;
    }
  }
  EXPECT_EQ(texts, QStringList{QStringLiteral("Stop current conversion?")});
  EXPECT_EQ(graphics, QStringList{QStringLiteral("Question")});
  EXPECT_EQ(buttons, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
  ASSERT_NE(yes, nullptr);
  // exec() blocks, so the press is queued to run once its event loop starts.
  QTimer::singleShot(0, &dialog, [yes] {
    yes->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  });
  QTimer::singleShot(5000, &dialog, [&dialog] { dialog.reject(); });  // never hangs the run
  dialog.exec();
  // The dialog is expected to write the chosen answer back into r.
  EXPECT_EQ(r.result, msg_result_yes);
  MsgForm_SetPpi(0);
}

}  // namespace
