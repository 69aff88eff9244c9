#pragma once

#include <expected>
#include <optional>
#include <string>

#include "sys/io_error.h"

namespace albumeer::sys {

// An exclusive lock on a folder, shared by every process that was started holding it (see
// start_process): it ends when the last of them lets go, also when they are killed. Two
// holders in one process exclude each other as well.
// (On Windows: a folder handle opened without FILE_SHARE_WRITE, made inheritable.)
class FolderLock {
 public:
  // The lock, none when someone holds it already, or the error of opening the folder.
  static std::expected<std::optional<FolderLock>, IoError> try_take(const std::string& folder);

  FolderLock(FolderLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FolderLock& operator=(FolderLock&&) = delete;
  ~FolderLock();

  int descriptor() const { return fd_; }

 private:
  explicit FolderLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace albumeer::sys
