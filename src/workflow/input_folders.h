#pragma once
// Folders among the paths the user gives (dropped, opened with "Add Folder...", named on a
// command line): each is replaced by the media files inside it and inside its subfolders.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Name order as people count: digit runs compare by value ("a2" before "a10"), letters
// without regard to case; names equal that way keep a fixed order (by their bytes).
bool Name_NaturalLess(std::string_view a, std::string_view b);

// Whether a name found in a folder is taken as a media file: a known audio or video extension,
// not hidden, not one of the converter's own temporary files (_flmk_output*.tmp).
bool Folder_IsMediaName(std::string_view name);

// Every path that is no folder stays as it is, in its place. A folder becomes its media files
// in natural name order, then each subfolder the same way, one after another in natural name
// order. Hidden files and folders (a name starting with ".") and the converter's temporary
// files are skipped; a folder reached twice through links is walked once.
// `keep_going` is asked between entries: false stops the walk and returns what was found so
// far. `problems`, when given, receives one line for each folder that yields no media file or
// cannot be read ("<folder>/ (no media files in this folder)").
// `placed`, when given, receives the same problems one by one, each with its place among the
// paths returned, so that a list of results can show every folder given in its place.
struct folder_problem {
  std::string folder;     // as walked, without a trailing "/"
  std::string reason;     // "no media files in this folder", "this folder cannot be read"
  std::size_t place = 0;  // how many of the paths returned come before it
};
std::vector<std::string> Paths_ExpandFolders(const std::vector<std::string>& paths,
                                             const std::function<bool()>& keep_going = {},
                                             std::vector<std::string>* problems = nullptr,
                                             std::vector<folder_problem>* placed = nullptr);
