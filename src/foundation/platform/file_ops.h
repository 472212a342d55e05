#pragma once
// File-system primitives that a plain rename or std::filesystem cannot give: creating a name
// only when it is free, and moving a file without ever replacing another one.
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

// The system calls that saving and finishing files go through. Tests replace single entries to
// see the order of the calls or to let a name appear between a check and a move; the program
// itself never changes them.
struct platform_file_calls {
  int (*lstat)(const char* path, struct stat* st);
  ssize_t (*write)(int fd, const void* data, size_t size);
  int (*fsync)(int fd);
  // renameat2 relative to the working folder; flags 0 replaces, RENAME_NOREPLACE refuses.
  int (*rename)(const char* from, const char* to, unsigned flags);
};
platform_file_calls& Platform_FileCalls();

// True when anything (file, folder, link, even a dangling one) has this name.
bool Platform_PathTaken(const std::string& path);

// Creates an empty file only when the name is free; 0 on success, else the errno value
// (EEXIST when the name is taken).
int Platform_CreateExclusive(const std::string& path);

// Moves `from` to `to` without replacing: renameat2(RENAME_NOREPLACE), else a hard link, else
// claiming the name first. 0 on success, else the errno value (EEXIST when `to` exists).
int Platform_RenameNoReplace(const std::string& from, const std::string& to);

// Removes a file; a missing file counts as removed.
bool Platform_RemoveFile(const std::string& path);
