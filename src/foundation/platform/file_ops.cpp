/*
 * Routes the file-system calls that saving depends on through one table of function pointers, so
 * tests can swap single entries. On top of it sits a move that never replaces an existing name:
 * renameat2 first, then a hard link, then an exclusive claim of the target name.
 */
#include "foundation/platform/file_ops.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

// One table for the whole process, filled with the system calls on first use; an entry a test
// replaces stays replaced for every later caller.
platform_file_calls& Platform_FileCalls() {
  static platform_file_calls calls{
      [](const char* path, struct stat* st) { return ::lstat(path, st); },
      [](int fd, const void* data, size_t size) { return ::write(fd, data, size); },
      [](int fd) { return ::fsync(fd); },
      [](const char* from, const char* to, unsigned flags) {
        return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
      }};
  return calls;
}

bool Platform_PathTaken(const std::string& path) {
  struct stat st;
  return Platform_FileCalls().lstat(path.c_str(), &st) == 0;
}

int Platform_CreateExclusive(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  close(fd);
  return 0;
}

int Platform_RenameNoReplace(const std::string& from, const std::string& to) {
  if (Platform_FileCalls().rename(from.c_str(), to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int err = errno;
  // Only the errors that mean the flag or call is unsupported lead to the fallbacks; EEXIST and
  // every other error return at once.
  if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return err;
  // The file system cannot rename without replacing: a hard link fails on an existing name.
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return 0;
  }
  err = errno;
  if (err == EEXIST) return err;
  // No hard links either: claim the name first, then move over the claimed empty file.
  err = Platform_CreateExclusive(to);
  if (err != 0) return err;
  if (rename(from.c_str(), to.c_str()) == 0) return 0;
  err = errno;
  // The claimed empty file is removed again so a failed move leaves no stray name behind.
  unlink(to.c_str());
  return err;
}

bool Platform_RemoveFile(const std::string& path) {
  return unlink(path.c_str()) == 0 || errno == ENOENT;
}
