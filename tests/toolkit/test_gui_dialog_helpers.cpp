// The shared dialog and control helpers: the open dialog's order fix and the real file and
// folder dialogs answered by a timer, number and time edits, combo boxes, window sizes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "toolkit/gui_msg_form.h"

namespace {

using strings = std::vector<std::string>;

// Answers the next modal file dialog: `answer` fills it in, then it is accepted (or rejected
// when answer returns false).
void AnswerFileDialog(std::function<bool(QFileDialog&)> answer) {
  // Both are shared pointers so the closure outlives this function and can schedule itself again
  // from the timer.
  auto tries = std::make_shared<int>(0);
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [answer, tries, poll] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      // The poll runs every 10 ms for up to 500 tries, about five seconds. After that it stops
      // without touching any dialog.
      if (++*tries < 500) QTimer::singleShot(10, *poll);
      return;
    }
    // answer runs before accept or reject, so its checks see the dialog as the helper set it up.
    if (answer(*dialog))
      static_cast<QDialog*>(dialog)->accept();  // QFileDialog's own accept is protected
    else
      dialog->reject();
  };
  QTimer::singleShot(10, *poll);  // after the dialog's own start-up
}

// Creates a fresh folder under the system temp directory and deletes it with its contents when the
// object goes out of scope.
class temp_folder {
 public:
  temp_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "flenmark-dlg-XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside pattern's buffer, so pattern holds the created path when
    // the call succeeds.
    dir_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~temp_folder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Path(const std::string& rel) const { return dir_ + "/" + rel; }
  // Creates any missing parent folders first, then writes one byte, so the file exists and is not
  // empty.
  void Touch(const std::string& rel) const {
    std::filesystem::create_directories(std::filesystem::path(Path(rel)).parent_path());
    std::ofstream(Path(rel)) << "x";
  }
  const std::string& Dir() const { return dir_; }

 private:
  std::string dir_;
};

// Sets an environment variable for one scope, then restores the earlier value, or unsets the
// variable if it had none.
class env_override {
 public:
  env_override(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv runs, because setenv may invalidate the pointer getenv
    // returned.
    if (const char* old = ::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~env_override() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace

// The rows expect the first name to move to the end when that leaves the names in ascending or
// descending order, ignoring case. Otherwise, or when they are already ascending, the names stay
// as they are. For example, b,a,c would become a,c,b, which is neither order, so it stays b,a,c.
TEST(DialogHelpers, FileOrderFix) {
  const struct {
    strings in, out;
  } rows[] = {
      {{"c", "a", "b"}, {"a", "b", "c"}},  // c had the focus
      {{"b", "a", "c"}, {"b", "a", "c"}},  // a, c, b is no order: back to the front
      {{"b", "c", "a"}, {"b", "c", "a"}},  // c, a, b is no order either
      {{"a", "c", "b"}, {"c", "b", "a"}},  // c, b, a is descending
      {{"B", "a", "C"}, {"B", "a", "C"}},
      {{"C", "a", "b"}, {"a", "b", "C"}},  // case ignored
      {{"b", "a"}, {"a", "b"}},
      {{"a", "b"}, {"a", "b"}},
      {{"x"}, {"x"}},
      {{}, {}},
  };
  for (const auto& r : rows) {
    strings files = r.in;
    Dlg_FixFileOrder(files);
    EXPECT_EQ(files, r.out) << ::testing::PrintToString(r.in);
  }
}

// Description|pattern pairs become Qt name filters: semicolons turn into spaces and *.* into *.
// Text without a pipe passes through as one filter, and an empty string gives no filters.
TEST(DialogHelpers, FilterToQt) {
  EXPECT_EQ(Dlg_FilterToQt("Video|*.mp4;*.mkv|All files|*.*"),
            (strings{"Video (*.mp4 *.mkv)", "All files (*)"}));
  EXPECT_EQ(Dlg_FilterToQt("Images (*.png)"), (strings{"Images (*.png)"}));
  EXPECT_EQ(Dlg_FilterToQt(""), strings{});
}

TEST(DialogHelpers, OpenFilesConfirmAndCancel) {
  temp_folder tmp;
  for (const char* f : {"a.mp4", "b.mp4", "c.mp4", "d.txt"}) tmp.Touch(std::string("in/") + f);
  std::string path = tmp.Path("in/");
  // The filter index is 1-based.
  int filter_index = 1;
  const std::string filter = "Text|*.txt|All files|*.*";

  // The focused file first, as platform dialogs return it.
  AnswerFileDialog([&](QFileDialog& d) {
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Open Files"));
    EXPECT_EQ(d.directory().absolutePath().toStdString(), tmp.Path("in"));
    EXPECT_EQ(d.selectedNameFilter(), QStringLiteral("All files (*)"));
    // The cursor is checked from inside the open dialog.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);  // busy only while it opens
    // The names are typed in the order c, a, b; the order fix is expected to return a, b, c, as in
    // FileOrderFix's first row.
    d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
        ->setText(QStringLiteral("\"c.mp4\" \"a.mp4\" \"b.mp4\""));
    return true;
  });
  // This is set after the answer is scheduled but before the dialog opens; value 2 picks "All
  // files", which the answer checks.
  filter_index = 2;
  strings files = Dlg_OpenFiles("Open Files", path, filter, filter_index);
  EXPECT_EQ(files, (strings{tmp.Path("in/a.mp4"), tmp.Path("in/b.mp4"), tmp.Path("in/c.mp4")}));
  // path is both input and output: on accept it becomes the first returned file.
  EXPECT_EQ(path, tmp.Path("in/a.mp4"));
  EXPECT_EQ(filter_index, 2);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  // On cancel, a path that names a file is expected to preselect that name in the field. The
  // result is empty, and path and filter_index keep their values.
  AnswerFileDialog([](QFileDialog& d) {
    EXPECT_EQ(d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text(),
              QStringLiteral("b.mp4"));
    return false;
  });
  path = tmp.Path("in/b.mp4");
  filter_index = 1;
  EXPECT_TRUE(Dlg_OpenFiles("Open Files", path, filter, filter_index).empty());
  EXPECT_EQ(path, tmp.Path("in/b.mp4"));
  EXPECT_EQ(filter_index, 1);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Several names chosen in the list, one holding a quote: the name field cannot say them, yet
// Open takes exactly them, also after the field got the focus.
TEST(DialogHelpers, OpenFilesTakesNamesWithQuotesChosenInTheList) {
  temp_folder tmp;
  for (const char* f : {"a.mp4", "b\"c.mp4", "say \"hi\".mkv"}) tmp.Touch(std::string("in/") + f);
  std::string path = tmp.Path("in/");
  int filter_index = 1;
  bool open_enabled = false;
  // The poll is shaped like AnswerFileDialog but allows up to 6000 tries, about a minute, because
  // it waits for the listing to show all three rows. When time runs out it rejects, so
  // Dlg_OpenFiles still returns.
  auto tries = std::make_shared<int>(0);
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [&, tries, poll] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    auto* list =
        dialog ? dialog->findChild<QAbstractItemView*>(QStringLiteral("listView")) : nullptr;
    // Wait until the dialog is up and has read the folder.
    if (list == nullptr || list->model()->rowCount(list->rootIndex()) < 3) {
      if (++*tries < 6000)
        QTimer::singleShot(10, *poll);
      else if (dialog)
        dialog->reject();
      return;
    }
    // The view in use (the list or the details), which share one selection.
    QAbstractItemView* view =
        list->isVisible() ? list
                          : dialog->findChild<QAbstractItemView*>(QStringLiteral("treeView"));
    view->setFocus();
    view->selectAll();
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // The field holds the quoted names; with the focus in it, it reads them back (as when the
    // user clicks into it).
    const QString shown = edit->text();
    // A quote inside a name is expected to appear unescaped between the quotes, so the field's
    // text alone cannot separate the names.
    EXPECT_TRUE(shown.contains(QStringLiteral("\"b\"c.mp4\""))) << shown.toStdString();
    // Clearing and restoring the text with the focus in the field mimics a user editing it, which
    // makes the dialog read the field again.
    edit->setFocus();
    edit->setText(QString());
    edit->setText(shown);
    // Lets the dialog react to the edits before Open's enabled state is read.
    QCoreApplication::processEvents();
    QPushButton* open = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))
                            ->button(QDialogButtonBox::Open);
    open_enabled = open->isEnabled();
    open->click();
    if (dialog->isVisible()) dialog->reject();  // Open did nothing
  };
  QTimer::singleShot(10, *poll);
  strings files = Dlg_OpenFiles("Open Files", path, "All files|*.*", filter_index);
  EXPECT_TRUE(open_enabled);
  std::sort(files.begin(), files.end());  // the order is the dialog's selection order
  EXPECT_EQ(files, (strings{tmp.Path("in/a.mp4"), tmp.Path("in/b\"c.mp4"),
                            tmp.Path("in/say \"hi\".mkv")}));
}

// With HOME and XDG_CONFIG_HOME pointed into the temp folder, an empty folder resolves under the
// temp home's Documents.
TEST(DialogHelpers, SelectFolderKeepsTheResolvedFolder) {
  temp_folder tmp;
  tmp.Touch("home/Documents/x");
  tmp.Touch("out/sub/x");
  env_override home("HOME", tmp.Path("home"));
  env_override config("XDG_CONFIG_HOME", tmp.Path("config"));

  // Each row gives a folder passed in and the folder the dialog should open in and write back on
  // cancel. An empty value falls back to home/Documents. A missing path climbs to its nearest
  // existing ancestor. An existing path gains a trailing slash.
  const struct {
    std::string folder, resolved;
  } cancels[] = {
      {"", tmp.Path("home/Documents/")},
      {tmp.Path("out/missing/deeper"), tmp.Path("out/")},
      {tmp.Path("out/sub"), tmp.Path("out/sub/")},
  };
  for (const auto& r : cancels) {
    std::string folder = r.folder;
    // r and folder are captured by reference; the answer runs inside Dlg_SelectFolder while both
    // are alive.
    AnswerFileDialog([&](QFileDialog& d) {
      EXPECT_EQ(d.directory().absolutePath().toStdString() + "/", r.resolved);
      return false;
    });
    EXPECT_FALSE(Dlg_SelectFolder("Select Output Folder", folder));
    EXPECT_EQ(folder, r.resolved) << r.folder;
  }

  std::string folder = tmp.Path("out");
  AnswerFileDialog([&](QFileDialog& d) {
    // Moving into out/sub and clearing the name field makes accept take the folder itself,
    // returned with a trailing slash.
    d.setDirectory(QString::fromStdString(tmp.Path("out/sub")));
    d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->clear();
    return true;
  });
  EXPECT_TRUE(Dlg_SelectFolder("Select Output Folder", folder));
  EXPECT_EQ(folder, tmp.Path("out/sub/"));
}

// The rows expect these results. Leading digits are read and trailing text ignored (12ab gives
// 12). A leading space, a lone sign or no digits give the default, and a plus sign is accepted.
// INT64_MAX fits, while 20 digits overflow to the default.
TEST(DialogHelpers, EditGetIntAndSetInt) {
  QLineEdit edit;
  const struct {
    const char* text;
    std::int64_t value;
  } rows[] = {
      {"12ab", 12},
      {" 5", -1},
      {"-7", -7},
      {"", -1},
      {"-", -1},
      {"+8", 8},
      {"abc", -1},
      {"9223372036854775807", INT64_MAX},
      {"99999999999999999999", -1},  // does not fit
  };
  for (const auto& r : rows) {
    edit.setText(QString::fromUtf8(r.text));
    EXPECT_EQ(Edit_GetInt(&edit, -1), r.value) << r.text;
  }
  // Edit_SetTime installs a mask first, so this checks that SetInt removes it before writing a
  // 13-digit negative number.
  Edit_SetTime(&edit, 1, 0);
  Edit_SetInt(&edit, -1234567890123);
  EXPECT_TRUE(edit.inputMask().isEmpty());
  EXPECT_EQ(edit.text(), QStringLiteral("-1234567890123"));
  EXPECT_EQ(Edit_GetInt(&edit, 0), -1234567890123);
}

// The rows expect digit and letter placeholders to be renamed, the ! dropped and escaped
// characters kept. A trailing ;1;0 becomes ;0, and masks without it get ;_.
TEST(DialogHelpers, MasksInQtNotation) {
  const struct {
    const char* classic;
    const char* qt;
  } rows[] = {
      {"99\\:99;1;0", "00:00;0"},
      {"99\\:99\\:99;1;0", "00:00:00;0"},
      {"99\\:99\\:99\\.999;1;0", "00:00:00.000;0"},
      {"L0a-!C", "A9n-X;_"},
      {"\\9\\A#", "\\9\\A#;_"},
      {"", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(Edit_MaskToQt(r.classic), r.qt) << r.classic;
}

// 3725.4 s is 1 h 2 min 5.4 s. Format 0 shows 01:02 and reads it back as 1 min 2 s, which is 62.
// Format 1 drops the fraction and reads 3725. Format 4 has no mask and rounds 12.25 to the one
// decimal 12.3.
TEST(DialogHelpers, TimeEditsWithMasks) {
  QLineEdit edit;
  const struct {
    int format;
    double seconds;
    const char* mask;
    const char* shown;
    double read;
  } rows[] = {
      {0, 3725.4, "00:00;0", "01:02", 62},  // read back as minutes:seconds
      {1, 3725.4, "00:00:00;0", "01:02:05", 3725},
      {2, 3725.5, "00:00:00.000;0", "01:02:05.500", 3725.5},
      {2, 0, "00:00:00.000;0", "00:00:00.000", 0},
      {4, 12.25, "", "12.3", 12.3},
  };
  for (const auto& r : rows) {
    Edit_SetTime(&edit, r.format, r.seconds);
    EXPECT_EQ(edit.inputMask().toStdString(), r.mask) << r.format;
    EXPECT_EQ(edit.displayText().toStdString(), r.shown) << r.format;
    EXPECT_DOUBLE_EQ(Edit_GetTime(&edit, -1), r.read) << r.format;
  }

  // Typed zeros count, and unfilled places show and read as 0.
  Edit_SetTime(&edit, 1, 0);
  edit.clear();
  EXPECT_EQ(edit.displayText(), QStringLiteral("00:00:00"));
  edit.setCursorPosition(0);
  QTest::keyClicks(&edit, QStringLiteral("0130"));
  EXPECT_EQ(edit.displayText(), QStringLiteral("01:30:00"));
  EXPECT_DOUBLE_EQ(Edit_GetTime(&edit, -1), 5400);
  // Without a mask, text that does not parse returns the default -1.
  edit.setInputMask(QString());
  edit.setText(QStringLiteral("1:x"));
  EXPECT_DOUBLE_EQ(Edit_GetTime(&edit, -1), -1);
}

// Filling replaces the old item. Each variant gets its own text: the bool shows as True and the
// empty variant as an empty string. The third argument sets editability, the first item becomes
// current, and the visible item count follows the number of items.
TEST(DialogHelpers, ComboFill) {
  QComboBox combo;
  combo.addItem(QStringLiteral("old"));
  Combo_Fill(&combo,
             std::vector<kest_value>{std::int64_t{44100}, 2.5, std::string("Auto"), true,
                                     std::monostate{}},
             true);
  EXPECT_TRUE(combo.isEditable());
  ASSERT_EQ(combo.count(), 5);
  EXPECT_EQ(combo.itemText(0), QStringLiteral("44100"));
  EXPECT_EQ(combo.itemText(1), QStringLiteral("2.5"));
  EXPECT_EQ(combo.itemText(2), QStringLiteral("Auto"));
  EXPECT_EQ(combo.itemText(3), QStringLiteral("True"));
  EXPECT_EQ(combo.itemText(4), QString());
  EXPECT_EQ(combo.currentIndex(), 0);
  EXPECT_EQ(combo.maxVisibleItems(), 5);

  const std::int32_t rates[] = {8000, 48000};
  // Plain int32 arrays fill the combo too; the first entry becomes current.
  Combo_Fill(&combo, rates, false);
  EXPECT_FALSE(combo.isEditable());
  EXPECT_EQ(combo.count(), 2);
  EXPECT_EQ(combo.currentText(), QStringLiteral("8000"));

  // An empty fill leaves no current item, so the index is -1.
  Combo_Fill(&combo, strings{}, false);
  EXPECT_EQ(combo.count(), 0);
  EXPECT_EQ(combo.currentIndex(), -1);
}

// The frame is expected to be clamped to the available area and centred. For example, a width of
// area+500 is clamped to the area width at horizontal offset 0.
TEST(DialogHelpers, WindowSizeFitsTheWorkArea) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget window;
  window.show();
  const struct {
    int w, h;
  } rows[] = {{300, 200}, {area.width() + 500, 100}, {100, area.height() + 1}};
  for (const auto& r : rows) {
    Wnd_SetSize(&window, r.w, r.h);
    const QRect outer = window.frameGeometry();
    const int w = std::min(r.w, area.width());
    const int h = std::min(r.h, area.height());
    EXPECT_EQ(outer.size(), QSize(w, h));
    // Integer division: an odd leftover puts the extra pixel on the right or bottom.
    EXPECT_EQ(outer.topLeft(),
              area.topLeft() + QPoint((area.width() - w) / 2, (area.height() - h) / 2));
  }
}
