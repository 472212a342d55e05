// The shared dialog and control helpers: file and folder choosers, window size, number and
// time edits, combo boxes and sound.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <charconv>
#include <variant>

#include "foundation/basic.h"
#include "foundation/graph_utils.h"
#include "foundation/os_utils.h"
#include "foundation/platform/event_sound.h"
#include "foundation/string_utils.h"
#include "toolkit/gui_msg_form.h"
#include "toolkit/gui_utils.h"

namespace {

QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string S(const QString& text) {
  return text.toStdString();
}

bool LessOrEqual(const std::string& a, const std::string& b) {
  return Str_LowerAscii(a) <= Str_LowerAscii(b);
}

bool InOrder(const std::vector<std::string>& files, bool ascending) {
  for (std::size_t i = 1; i < files.size(); ++i) {
    const bool ok =
        ascending ? LessOrEqual(files[i - 1], files[i]) : LessOrEqual(files[i], files[i - 1]);
    if (!ok) return false;
  }
  return true;
}

// The file-name and folder parts of a path ("/a/b.mp4" gives "/a/" and "b.mp4").
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
  const std::size_t slash = path.rfind('/');
  folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void Dlg_FixFileOrder(std::vector<std::string>& files) {
  if (files.size() == 2) {
    if (!LessOrEqual(files[0], files[1])) std::swap(files[0], files[1]);
    return;
  }
  if (files.size() < 3) return;
  std::rotate(files.begin(), files.begin() + 1, files.end());
  if (InOrder(files, true) || InOrder(files, false)) return;
  std::rotate(files.rbegin(), files.rbegin() + 1, files.rend());
}

std::vector<std::string> Dlg_FilterToQt(const std::string& filter) {
  std::vector<std::string> out;
  if (filter.empty()) return out;
  if (filter.find('|') == std::string::npos) {
    out.push_back(filter);
    return out;
  }
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = filter.find('|', start);
    parts.push_back(filter.substr(start, bar == std::string::npos ? bar : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string patterns = parts[i + 1];
    std::replace(patterns.begin(), patterns.end(), ';', ' ');
    // Qt's "*" matches every name, the classic "*.*" only names with a dot.
    std::string fixed;
    std::size_t pos = 0;
    while (pos <= patterns.size()) {
      std::size_t end = patterns.find(' ', pos);
      if (end == std::string::npos) end = patterns.size();
      std::string p = patterns.substr(pos, end - pos);
      if (p == "*.*") p = "*";
      if (!p.empty()) fixed += (fixed.empty() ? "" : " ") + p;
      pos = end + 1;
    }
    out.push_back(parts[i] + " (" + fixed + ")");
  }
  return out;
}

namespace {

// Qt's own file dialog writes several chosen names into its name field, each in quotes, and
// reads them back from there; a name that holds a quote cannot be read back, so the choice is
// lost and Open does nothing. This dialog keeps the files chosen in the list itself and takes
// those while the name field still shows exactly them. (A platform dialog has neither list nor
// field: it works as it is.)
class open_files_dialog final : public QFileDialog {
 public:
  open_files_dialog(QWidget* parent, const QString& title) : QFileDialog(parent, title) {
    list_ = findChild<QAbstractItemView*>(QStringLiteral("listView"));
    edit_ = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (list_ == nullptr || edit_ == nullptr || list_->selectionModel() == nullptr) return;
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { Remember(); });
    // Connected after the dialog's own handlers, so it has the last word on the Open button.
    connect(edit_, &QLineEdit::textChanged, this, [this] { EnableOpen(); });
  }

  // The files chosen, once accepted through the kept list; empty otherwise.
  const QStringList& Chosen() const { return chosen_; }

  void accept() override {
    if (ShowsRemembered()) {
      const bool all_there = std::all_of(remembered_.begin(), remembered_.end(),
                                         [](const QString& f) { return QFileInfo(f).isFile(); });
      if (all_there) {
        chosen_ = remembered_;
        QDialog::accept();
        return;
      }
    }
    QFileDialog::accept();
  }

 private:
  // The list's selection, taken while the user works in the list rather than typing names.
  void Remember() {
    if (edit_->hasFocus()) return;
    QStringList files;
    for (const QModelIndex& row : list_->selectionModel()->selectedRows()) {
      const QString path = row.data(QFileSystemModel::FilePathRole).toString();
      if (!path.isEmpty() && !QFileInfo(path).isDir()) files.push_back(path);
    }
    remembered_ = files;
  }

  // True when the name field shows exactly the kept files (two or more: one is not quoted).
  bool ShowsRemembered() const {
    if (edit_ == nullptr || remembered_.size() < 2) return false;
    QStringList quoted;
    for (const QString& f : remembered_)
      quoted.push_back(QLatin1Char('"') + QFileInfo(f).fileName() + QLatin1Char('"'));
    return edit_->text() == quoted.join(QLatin1Char(' '));
  }

  void EnableOpen() {
    if (!ShowsRemembered()) return;
    if (auto* box = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
      if (QPushButton* open = box->button(QDialogButtonBox::Open)) open->setEnabled(true);
  }

  QAbstractItemView* list_ = nullptr;
  QLineEdit* edit_ = nullptr;
  QStringList remembered_;
  QStringList chosen_;
};

}  // namespace

std::vector<std::string> Dlg_OpenFiles(const std::string& title, std::string& path,
                                       const std::string& filter, int& filter_index) {
  std::vector<std::string> files;
  std::string folder, name;
  SplitPath(path, folder, name);

  // Building the dialog reads the folder, which may be slow; once it shows, the cursor is
  // the normal one again (an application-wide busy cursor would cover the dialog too).
  Cursor_Busy();
  open_files_dialog dialog(QApplication::activeWindow(), Q(title));
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setDirectory(Q(Folder_Resolve(folder, SysFolder_Documents(), false)));
  if (!name.empty()) dialog.selectFile(Q(name));
  QStringList filters;
  for (const std::string& f : Dlg_FilterToQt(filter)) filters.push_back(Q(f));
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    const int index = std::clamp(filter_index, 1, static_cast<int>(filters.size()));
    dialog.selectNameFilter(filters[index - 1]);
  }
  QTimer::singleShot(0, &dialog, [] { Cursor_Normal(); });
  const bool confirmed = dialog.exec() == QDialog::Accepted;
  Cursor_Normal();
  if (!confirmed) return files;

  for (const QString& f : dialog.Chosen().isEmpty() ? dialog.selectedFiles() : dialog.Chosen())
    files.push_back(S(f));
  const auto first =
      std::find_if(files.begin(), files.end(), [](const std::string& f) { return !f.empty(); });
  files.erase(files.begin(), first);
  if (files.empty()) return files;
  Dlg_FixFileOrder(files);
  path = files.front();
  const qsizetype used = filters.indexOf(dialog.selectedNameFilter());
  if (used >= 0) filter_index = static_cast<int>(used) + 1;
  return files;
}

bool Dlg_SelectFolder(const std::string& title, std::string& folder) {
  folder = Folder_Resolve(folder, SysFolder_Documents(), false);
  QFileDialog dialog(QApplication::activeWindow(), Q(title));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setDirectory(Q(folder));
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.front().isEmpty()) return false;
  folder = Str_EnsureTrailing(S(chosen.front()), '/');
  return true;
}

void Wnd_SetSize(QWidget* window, int width, int height) {
  if (!window) return;
  window = window->window();
  QRect area;
  Screen_WorkArea(window, area);
  if (area.isEmpty()) return;
  const kx_rect bounds{area.left(), area.top(), area.left() + area.width(),
                       area.top() + area.height()};
  const kx_rect r = Rect_Fit(kx_rect{0, 0, width, height}, bounds, true, false);
  if (r.right <= r.left || r.bottom <= r.top) return;
  QSize frame;
  Window_FrameSize(window, frame);
  window->resize(std::max(1, r.right - r.left - frame.width()),
                 std::max(1, r.bottom - r.top - frame.height()));
  window->move(r.left, r.top);  // move() places the frame's corner
}

std::string Edit_MaskToQt(std::string_view mask) {
  // The classic notation: mask ; save-literals ; blank character.
  std::string body;
  std::size_t i = 0;
  for (; i < mask.size() && mask[i] != ';'; ++i) {
    const char c = mask[i];
    if (c == '\\' && i + 1 < mask.size()) {
      const char lit = mask[++i];
      if (std::string_view("AaNnXx90DdHhBb#><![]{}\\;").find(lit) != std::string_view::npos)
        body += '\\';
      body += lit;
      continue;
    }
    switch (c) {
      case '9':
        body += '0';
        break;
      case '0':
        body += '9';
        break;
      case '#':
        body += '#';
        break;
      case 'L':
        body += 'A';
        break;
      case 'l':
        body += 'a';
        break;
      case 'A':
        body += 'N';
        break;
      case 'a':
        body += 'n';
        break;
      case 'C':
        body += 'X';
        break;
      case 'c':
        body += 'x';
        break;
      case '>':
      case '<':
        // "<>" ends case conversion.
        if (c == '<' && i + 1 < mask.size() && mask[i + 1] == '>') {
          body += '!';
          ++i;
        } else {
          body += c;
        }
        break;
      case '!':  // trimming of leading blanks: Qt keeps the text as typed
        break;
      default:
        if (std::string_view("NnXxDdHhBb![]{}").find(c) != std::string_view::npos) body += '\\';
        body += c;
        break;
    }
  }
  if (body.empty()) return {};
  char blank = '_';
  const std::size_t second = mask.find(';', i + 1);
  if (i < mask.size() && second != std::string_view::npos && second + 1 < mask.size())
    blank = mask[second + 1];
  return body + ";" + blank;
}

void Edit_SetMask(QLineEdit* edit, std::string_view mask) {
  if (edit) edit->setInputMask(Q(Edit_MaskToQt(mask)));
}

void Edit_SetInt(QLineEdit* edit, std::int64_t value) {
  if (!edit) return;
  edit->setInputMask(QString());
  edit->setText(Q(Int_Format(value)));
}

namespace {

// The text as shown: a mask's blank places as its blank character.
std::string EditText(const QLineEdit* edit) {
  return S(edit->inputMask().isEmpty() ? edit->text() : edit->displayText());
}

}  // namespace

std::int64_t Edit_GetInt(const QLineEdit* edit, std::int64_t def) {
  if (!edit) return def;
  const std::string digits = Str_DigitsPrefix(EditText(edit));
  std::int64_t value = 0;
  const char* begin = digits.data();
  const char* end = begin + digits.size();
  if (begin != end && *begin == '+') ++begin;
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr != end || begin == end) return def;
  return value;
}

void Edit_SetTime(QLineEdit* edit, int format, double seconds) {
  if (!edit) return;
  static constexpr std::string_view kMasks[] = {"99\\:99;1;0", "99\\:99\\:99;1;0",
                                                "99\\:99\\:99\\.999;1;0"};
  Edit_SetMask(edit, format >= 0 && format <= 2 ? kMasks[format] : std::string_view());
  edit->setText(Q(Time_ToText(seconds, format)));
}

double Edit_GetTime(const QLineEdit* edit, double def) {
  if (!edit) return def;
  return Time_FromText(EditText(edit), def);
}

namespace {

std::string ValueText(const kest_value& value) {
  if (const auto* b = std::get_if<bool>(&value)) return *b ? "True" : "False";
  if (const auto* i = std::get_if<std::int64_t>(&value)) return Int_Format(*i);
  if (const auto* d = std::get_if<double>(&value)) return Float_ToStr(*d, 15, true);
  if (const auto* s = std::get_if<std::string>(&value)) return *s;
  return {};
}

void FillTexts(QComboBox* combo, const QStringList& texts, bool editable) {
  if (!combo) return;
  combo->setEditable(editable);
  combo->setMaxVisibleItems(std::max<int>(1, static_cast<int>(texts.size())));
  combo->clear();
  combo->addItems(texts);
  if (!texts.isEmpty()) combo->setCurrentIndex(0);
}

}  // namespace

void Combo_Fill(QComboBox* combo, const std::vector<kest_value>& values, bool editable) {
  QStringList texts;
  for (const kest_value& v : values) texts.push_back(Q(ValueText(v)));
  FillTexts(combo, texts, editable);
}

void Combo_Fill(QComboBox* combo, std::span<const std::int32_t> values, bool editable) {
  QStringList texts;
  for (const std::int32_t v : values) texts.push_back(Q(Int_Format(v)));
  FillTexts(combo, texts, editable);
}

void Combo_Fill(QComboBox* combo, const std::vector<std::string>& values, bool editable) {
  QStringList texts;
  for (const std::string& v : values) texts.push_back(Q(v));
  FillTexts(combo, texts, editable);
}

void Sound_Play(const std::string& file) {
  if (file.empty())
    Sound_StopEvent();  // an empty name silences what is playing
  else
    Sound_PlayEvent({}, file);
}

void Sound_PlayChime(const std::string& fallback_file) {
  Sound_PlayEvent("complete", fallback_file);
}
