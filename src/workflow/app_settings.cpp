#include "workflow/app_settings.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <exception>
#include <filesystem>
#include <system_error>
#include <thread>

#include "config/config_xml.h"
#include "foundation/kest_errors.h"
#include "foundation/msg_dlg.h"
#include "foundation/os_utils.h"
#include "foundation/platform/file_ops.h"
#include "foundation/string_utils.h"
#include "profiles/output_profile_list.h"
#include "profiles/profile_persistence.h"
#include "workflow/output_files.h"

namespace {

// True when file a was modified after file b; false when either cannot be read.
bool IsNewer(const std::string& a, const std::string& b) {
  std::error_code ea, eb;
  const auto ta = std::filesystem::last_write_time(a, ea);
  const auto tb = std::filesystem::last_write_time(b, eb);
  return !ea && !eb && ta > tb;
}

// Date and time as days since 1899-12-30 with the time of day as the fraction.
double Now_AsDateTime() {
  using namespace std::chrono;
  double secs = duration<double>(system_clock::now().time_since_epoch()).count();
  return secs / 86400.0 + 25569.0;
}

// "a/b/../../c/" -> "c/" for an absolute path, without touching the disk.
std::string Normalize(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string part = path.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out = "/";
  for (const auto& p : parts) out += p + "/";
  return out;
}

bool File_Exists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

// Writes `text` to `file` atomically; empty when that worked, else why not, in words for the
// user (never the name of the temporary file the write goes through).
std::string Settings_SaveText(const std::string& file, const std::string& text) {
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) return "a folder has that name";
  try {
    if (File_SaveBuf(file, text.data(), static_cast<std::int64_t>(text.size()), false)) return {};
    return "its folder cannot be created";
  } catch (const std::system_error& e) {
    return e.code().message();
  } catch (const std::exception& e) {
    return e.what();
  }
}

std::string Settings_InstalledFolder() {
#ifdef FLENMARK_INSTALL_BINDIR
  return WithSlash(FLENMARK_INSTALL_BINDIR);
#else
  return {};
#endif
}

settings_location Settings_Locate(const std::string& program_folder,
                                  const std::string& installed_folder) {
  settings_location where;
  where.program_folder = WithSlash(program_folder);
  std::string data = Normalize(where.program_folder + "../../Data/");
  where.data_folder = Folder_Exists(data) ? data : where.program_folder;
  std::string app_data = SysFolder_AppData();
  where.user_folder = app_data.empty() ? std::string() : WithSlash(app_data) + "Flenmark/";
  // An installed program shares its folder (/usr/local/bin) with other programs and usually
  // may not write there: its settings belong to each user.
  const bool installed = where.program_folder == WithSlash(installed_folder) ||
                         !Folder_IsWritable(where.program_folder);
  if (!Folder_Exists(data) && installed && !where.user_folder.empty())
    where.data_folder = where.user_folder;
  return where;
}

settings_location Settings_LocateProgram() {
  return Settings_Locate(Program_Folder());
}

std::string Settings_DoneSoundFile(const std::string& program_folder) {
  if (program_folder.empty()) return {};
  const std::string beside = WithSlash(program_folder) + std::string(done_sound_name);
  if (File_Exists(beside)) return beside;
  std::string share = WithSlash(program_folder) + "../share/flenmark/";
  if (share.front() == '/') share = Normalize(share);
  share += done_sound_name;
  return File_Exists(share) ? share : std::string();
}

app_settings::app_settings() : tree_(std::make_unique<config_list>("Config")) {
  // Defaults until Load reads the file.
  BindNodes();
}

namespace {

// A setting's default as the tree holds it.
kest_value DefaultOf(const setting_decl& d) {
  switch (d.type) {
    case setting_type::flag:
      return d.flag;
    case setting_type::number:
      return d.number;
    case setting_type::text:
      break;
  }
  return std::string(d.text);
}

}  // namespace

void app_settings::BindNodes() {
  install_date_ = tree_->ReadNode("InstallDate", Now_AsDateTime());
  for (std::size_t i = 0; i < settings_table.size(); ++i)
    nodes_[i] = tree_->ReadNode(settings_table[i].key, DefaultOf(settings_table[i]));
}

app_settings::~app_settings() = default;

std::vector<std::string> app_settings::WrittenFolders() const {
  // One folder a line; a folder whose name holds a line break is not remembered.
  std::vector<std::string> folders;
  const std::string text = Text("WrittenFolders");
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = text.find('\n', i);
    if (j == std::string::npos) j = text.size();
    if (j > i && folders.size() < max_written_folders) folders.push_back(text.substr(i, j - i));
    i = j + 1;
  }
  return folders;
}

void app_settings::NoteWrittenFolder(const std::string& folder) {
  if (folder.empty() || folder.find('\n') != std::string::npos) return;
  const std::string f = WithSlash(folder);
  std::vector<std::string> folders = WrittenFolders();
  std::erase(folders, f);
  folders.insert(folders.begin(), f);
  if (folders.size() > max_written_folders) folders.resize(max_written_folders);
  std::string text;
  for (const auto& x : folders) text += x + "\n";
  SetText("WrittenFolders", text);
}

void app_settings::ReadNodes() {
  tree_->ResetCursor();
  tree_->SelectPath("Settings", true);
  kest_value created_by = tree_->GetValue("CreatedBy", std::string(settings_created_by));
  BindNodes();
  const std::string* cb = std::get_if<std::string>(&created_by);
  if (!cb || Str_Trim(*cb) != Str_Trim(settings_created_by))
    install_date_->SetValue(Now_AsDateTime());
  tree_->ResetCursor();
}

std::string Settings_KeepAsideFile(const std::string& file) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string aside = Output_UniqueName(file + ".unreadable-" + stamp);
  return Platform_RenameNoReplace(file, aside) == 0 ? aside : std::string();
}

void app_settings::KeepAside(const std::string& file, const std::string& why, bool partly) {
  const std::string what = "The settings file \"" + file + "\" cannot be read (" + why + ").";
  if (read_only) {
    load_problem_ = what + " Only the settings before the damage are used.";
    return;
  }
  // What was read before the damage is used: a file cut short keeps every setting and custom
  // format before the cut.
  const std::string in_use =
      partly ? " The settings read before the damage are in use; whatever came after it is in the "
               "kept file."
             : " The default settings are in use; your custom formats are in the kept file.";
  const std::string aside = Settings_KeepAsideFile(file);
  if (!aside.empty()) {
    kept_aside_ = aside;
    load_problem_ = what + " It was kept as \"" + aside + "\"." + in_use;
  } else {
    unwritable_ = file;
    load_problem_ = what +
                    " It could not be moved aside, so it stays as it is and is not written over." +
                    (partly ? " The settings read before the damage are in use."
                            : " The default settings are in use.");
  }
}

void app_settings::ReadFile(const std::string& file, profile_list& profiles) {
  load_problem_.clear();
  kept_aside_.clear();
  std::string why;
  std::string text;
  bool read = false;
  bool imported = false;
  std::error_code type_ec;
  if (read_only && std::filesystem::exists(file, type_ec) && !File_Exists(file)) {
    // flenmark-cli says so; the window tells that it cannot save there.
    load_problem_ = "The settings file \"" + file +
                    "\" is not a file (a folder has its name). The default settings are in use.";
  }
  if (File_Exists(file)) {
    try {
      text = File_Load(file, false);
      read = true;
      if (text.empty() && File_Size(file) > 0) why = "it is too large";
    } catch (const std::exception& e) {
      why = e.what();
    }
  }
  if (read && why.empty() && !text.empty()) {
    if (!config_list::StripHeader(text, settings_header, true)) {
      why = "it does not begin with \"" + std::string(settings_header) + "\"";
    } else {
      tree_->Clear();
      config_xml_importer importer;
      importer.Import(text, *tree_->root());
      imported = true;
      if (importer.failed) why = importer.error_message;
    }
  }
  // What was read before the damage stays in the tree and is used.
  if (!why.empty()) KeepAside(file, why, imported);
  try {
    ReadNodes();
    if (tree_->SelectPath("CustomProfiles", false)) Profiles_Load(profiles, *tree_);
    tree_->ResetCursor();
  } catch (const std::exception& e) {
    load_problem_ = "The settings in \"" + file + "\" cannot be used (" + e.what() +
                    "). The default settings are in use.";
    unwritable_ = file;
  }
  ResolveFolders();
}

void app_settings::ResolveFolders() {
  try {
    std::string docs = SysFolder_Documents();
    SetLastInputFolder(Folder_Resolve(LastInputFolder(), docs, false));
    SetLastOutputFolder(Folder_Resolve(LastOutputFolder(), WithSlash(docs) + "Flenmark", false));
  } catch (const std::exception&) {
    Msg_Error("Error updating program settings.");
  }
}

void app_settings::Load(const settings_location& where, profile_list& profiles) {
  program_folder = where.program_folder;
  std::string file = where.SettingsFile();
  // Settings that could not be written beside the program went to the user folder: read them
  // back from there, or they would be lost at every start. That holds too when an older file
  // sits in the data folder and could not be replaced: the newer of the two is the last save.
  const std::string fallback = where.FallbackFile();
  if (File_Exists(fallback) && (!File_Exists(file) || IsNewer(fallback, file))) file = fallback;
  ReadFile(file, profiles);
}

void app_settings::LoadFile(const std::string& file, profile_list& profiles) {
  ReadFile(file, profiles);
}

std::string app_settings::Save(const settings_location& where, const profile_list& profiles) {
  tree_->ResetCursor();
  tree_->SelectPath("Settings", true);
  tree_->SetValue("CreatedBy", std::string(settings_created_by));
  for (const auto& node : nodes_) tree_->WriteNode(*node);
  tree_->ResetCursor();
  tree_->SelectPath("CustomProfiles", true);
  Profiles_Save(profiles, *tree_);
  tree_->ResetCursor();
  std::string text = std::string(settings_header) + "\r\n" + tree_->SaveToText();
  // Where it could not be written, and why, for the user: what they made stays in memory for
  // this run either way.
  save_problem_.clear();
  std::string failed;
  std::vector<std::string> files = {where.SettingsFile()};
  if (!where.user_folder.empty() && where.FallbackFile() != where.SettingsFile())
    files.push_back(where.FallbackFile());
  for (const std::string& file : files) {
    if (file == unwritable_) continue;  // told when it was read
    const std::string why = Settings_SaveText(file, text);
    if (why.empty()) {
      if (!failed.empty())
        save_problem_ = "The settings cannot be saved in " + failed + ". They are kept in \"" +
                        file + "\" instead.";
      return file;
    }
    failed += (failed.empty() ? "\"" : " nor in \"") + file + "\" (" + why + ")";
  }
  if (!failed.empty())
    save_problem_ = "The settings cannot be saved in " + failed +
                    ". What you change is kept only until Flenmark closes.";
  return {};
}

bool app_settings::Flag(flag_setting setting) const {
  const config_node& n = *nodes_[setting.Index()];
  if (auto* b = std::get_if<bool>(&n.value)) return *b;
  return setting.Decl().flag;
}
void app_settings::SetFlag(flag_setting setting, bool on) {
  nodes_[setting.Index()]->SetValue(on);
}
std::int64_t app_settings::Number(number_setting setting) const {
  const setting_decl& d = setting.Decl();
  const config_node& n = *nodes_[setting.Index()];
  std::int64_t number = d.number;
  if (auto* i = std::get_if<std::int64_t>(&n.value))
    number = *i;
  else if (auto* r = std::get_if<double>(&n.value))
    number = static_cast<std::int64_t>(*r);
  return d.bound ? d.bound(number) : number;
}
void app_settings::SetNumber(number_setting setting, std::int64_t number) {
  const setting_decl& d = setting.Decl();
  nodes_[setting.Index()]->SetValue(d.bound ? d.bound(number) : number);
}
std::string app_settings::Text(text_setting setting) const {
  const config_node& n = *nodes_[setting.Index()];
  if (auto* s = std::get_if<std::string>(&n.value)) return *s;
  return std::string(setting.Decl().text);
}
void app_settings::SetText(text_setting setting, const std::string& text) {
  nodes_[setting.Index()]->SetValue(text);
}

double app_settings::InstallDate() const {
  if (auto* d = std::get_if<double>(&install_date_->value)) return *d;
  if (auto* i = std::get_if<std::int64_t>(&install_date_->value)) return static_cast<double>(*i);
  return 0;
}

int Settings_CoreCount() {
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

std::int64_t Settings_BoundJobs(std::int64_t jobs) {
  // Anything that is no count of files (negative, text) is automatic.
  if (jobs <= 0) return 0;
  return std::min<std::int64_t>(jobs, Settings_CoreCount());
}

int SelectStartProfile(const profile_list& profiles, std::int64_t last_id,
                       const std::string& last_desc) {
  int index = -1;
  if (last_id >= 0 && last_id <= INT32_MAX)
    index = ProfileList_Find(profiles, static_cast<int>(last_id), last_desc, false);
  if (index < 0) index = ProfileList_FindCategory(profiles, 1, 0);
  return index;
}

std::vector<std::string> CommandLine_Files() {
  std::vector<std::string> files;
  std::string key, value;
  for (int i = 1; Param_Get(i, key, value); ++i)
    if (key.empty() && !value.empty()) files.push_back(value);
  return files;
}

std::string OpenLink_Address(std::string_view link_id) {
  // The redirect endpoint is chosen when the program is built (FLENMARK_LINK_ENDPOINT).
  return std::string(FLENMARK_LINK_ENDPOINT) + "?" +
         Str_FormatSafe("app=%s&ver=%s&url_id=%s",
                        {kest_value(std::string("clipfold")), kest_value(std::string("2015")),
                         kest_value(std::string(link_id))});
}

void OpenLink(std::string_view link_id) {
  const std::string address = OpenLink_Address(link_id);
  if (!Shell_Open(address)) Msg_Error(Shell_NoProgramText(address));
}
