#pragma once
// Output and temporary files of a conversion, placed so that nothing already on disk is ever
// replaced.
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// path when neither a file nor a folder of that name exists, else base_2.ext, base_3.ext, ...
// (the first free one); names in `also_taken` count as taken too. A file name longer than the
// file system takes (255 bytes) has its base shortened at a UTF-8 character boundary so that
// the extension and the number fit; Output_ReserveTemp and Output_MoveNoReplace number alike.
std::string Output_UniqueName(const std::string& path,
                              const std::set<std::string>* also_taken = nullptr);

// Creates an empty file under the first free name of `path` (numbered like Output_UniqueName),
// atomically, so two conversions never share a temporary file; returns it, or empty.
std::string Output_ReserveTemp(const std::string& path);

// Moves `temp` to `target` without replacing anything: when `target` (or a later number) is
// taken, even by a file that appeared a moment ago, the next free number is used. Returns the
// final path, or empty when the move failed (temp then stays where it is).
std::string Output_MoveNoReplace(const std::string& temp, const std::string& target);

// Removes a file; true when it is gone.
bool Output_Remove(const std::string& path);

// A temporary output file owned by this process: the name and an open descriptor holding an
// exclusive flock on the file. The lock proves that the owner is alive; it dies with the
// process, so a file whose lock can be taken belongs to nobody (Output_RemoveOrphanTemps).
// Move-only. Destroying or releasing it closes the descriptor (dropping the lock) but leaves
// the file where it is, unless remove_on_release was set: the lock outlives a rename, so a
// claim may be held across the move of the temporary file to its final name.
class temp_claim {
 public:
  temp_claim() = default;
  temp_claim(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  temp_claim(temp_claim&& other) noexcept;
  temp_claim& operator=(temp_claim&& other) noexcept;
  temp_claim(const temp_claim&) = delete;
  temp_claim& operator=(const temp_claim&) = delete;
  ~temp_claim();

  // The claimed file's path; empty for no claim.
  const std::string& path() const { return path_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }
  // When set, Release (and the destructor) removes the file at path() before unlocking.
  bool remove_on_release = false;

  // Removes the file (when remove_on_release is set), then unlocks and closes; the claim is
  // empty afterwards.
  void Release();

 private:
  std::string path_;
  int fd_ = -1;
};

// Like Output_ReserveTemp, but the file is locked (flock LOCK_EX) from the moment its name
// exists: it is made unnamed and locked, then linked under the first free name, so no other
// process ever sees it unlocked. File systems without unnamed files get an exclusive create
// followed by the lock. An empty claim on failure, errno telling why.
temp_claim Output_ClaimTemp(const std::string& path);

// True for the names of temporary outputs: "_flmk_output" ... ".tmp".
bool Output_IsTempName(std::string_view file_name);

// Removes the temporary outputs (Output_IsTempName) in `folder` whose owner is gone: regular
// files whose lock can be taken at once. Files of a running conversion, of this or any other
// process, stay. Returns the paths removed.
std::vector<std::string> Output_RemoveOrphanTemps(const std::string& folder);
