#include "workflow/output_files.h"

#include <cerrno>
#include <charconv>

#include "foundation/platform/file_ops.h"

namespace {

// Longest file name (one path component) in bytes that Linux file systems take.
constexpr std::size_t kMaxNameBytes = 255;

// Length of at most `max` bytes of `text` that does not end inside a UTF-8 sequence.
std::size_t Utf8Prefix(const std::string& text, std::size_t max) {
  if (text.size() <= max) return text.size();
  std::size_t len = max;
  // Step back over at most three continuation bytes to the start of the cut character.
  for (int i = 0; i < 3 && len > 0 && (static_cast<unsigned char>(text[len]) & 0xC0) == 0x80; ++i)
    --len;
  return len;
}

// The k-th candidate for path: k = 1 is the path itself, then folder/base_k.ext. A name that
// would be too long for the file system (an input name near the limit, with a longer
// extension or a number) gets its base shortened so that extension and number still fit.
std::string Candidate(const std::string& path, int k) {
  std::size_t slash = path.find_last_of('/');
  std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot < name_start) dot = path.size();
  std::string suffix;
  if (k > 1) {
    char buf[16];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, k);
    suffix = "_" + std::string(buf, end);
  }
  suffix += path.substr(dot);
  std::string base = path.substr(name_start, dot - name_start);
  if (base.size() + suffix.size() > kMaxNameBytes && suffix.size() < kMaxNameBytes)
    base.resize(Utf8Prefix(base, kMaxNameBytes - suffix.size()));
  return path.substr(0, name_start) + base + suffix;
}

constexpr int kMaxTries = 100000;

}  // namespace

std::string Output_UniqueName(const std::string& path, const std::set<std::string>* also_taken) {
  for (int k = 1; k < kMaxTries; ++k) {
    std::string c = Candidate(path, k);
    if (!Platform_PathTaken(c) && !(also_taken && also_taken->count(c))) return c;
  }
  return path;
}

std::string Output_ReserveTemp(const std::string& path) {
  for (int k = 1; k < kMaxTries; ++k) {
    std::string c = Candidate(path, k);
    if (Platform_PathTaken(c)) continue;
    const int err = Platform_CreateExclusive(c);
    if (err == 0) return c;
    if (err != EEXIST) return {};
  }
  return {};
}

std::string Output_MoveNoReplace(const std::string& temp, const std::string& target) {
  if (temp == target) return target;
  for (int k = 1; k < kMaxTries; ++k) {
    std::string c = Candidate(target, k);
    if (Platform_PathTaken(c)) continue;
    const int err = Platform_RenameNoReplace(temp, c);
    if (err == 0) return c;
    if (err != EEXIST) return {};
  }
  return {};
}

bool Output_Remove(const std::string& path) {
  if (path.empty()) return true;
  return Platform_RemoveFile(path);
}
