#include "sys/file_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string_view>

#include "sys/known_folders.h"

namespace albumeer::sys {
namespace {

// Direct writes need the buffer, the file position and the length aligned to the device's
// block; a page covers every common block size.
constexpr std::uintptr_t DIRECT_ALIGNMENT = 4096;
// Below this the cache copy costs less than setting direct writes up.
constexpr std::size_t DIRECT_MIN_BYTES = 1 << 20;

bool set_direct(int fd, bool on) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  return ::fcntl(fd, F_SETFL, on ? flags | O_DIRECT : flags & ~O_DIRECT) == 0;
}

// The aligned head of a buffer that starts on a page: what can go to the file directly.
std::size_t direct_part(std::span<const std::uint8_t> bytes) {
  if (reinterpret_cast<std::uintptr_t>(bytes.data()) % DIRECT_ALIGNMENT != 0) return 0;
  const std::size_t part = bytes.size() / DIRECT_ALIGNMENT * DIRECT_ALIGNMENT;
  return part >= DIRECT_MIN_BYTES ? part : 0;
}

// Writes bytes[done, end) at the file's position. A direct write the file refuses (EINVAL)
// stops early, so that the caller goes on through the cache.
std::expected<void, IoError> write_range(int fd, std::span<const std::uint8_t> bytes,
                                         std::size_t& done, std::size_t end, bool direct) {
  while (done < end) {
    const ssize_t n = ::write(fd, bytes.data() + done, end - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (direct && errno == EINVAL) return {};
      return std::unexpected(IoError::from_errno(errno));
    }
    if (n == 0) return std::unexpected(IoError::fixed("failed to write whole buffer"));
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// A fresh file beside `path` is named "." and the file's name, ".", then this many hex digits.
constexpr std::size_t FRESH_SUFFIX_DIGITS = 16;
constexpr int FRESH_NAME_ATTEMPTS = 16;

struct SplitPath {
  std::string folder;  // "." for a bare name
  std::string name;
};

SplitPath split_path(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string fresh_prefix(const std::string& path) {
  const auto [folder, name] = split_path(path);
  return join_path(folder, "." + name + ".");
}

std::expected<std::string, IoError> random_hex() {
  std::uint64_t value = 0;
  if (::getrandom(&value, sizeof value, 0) != sizeof value) {
    return std::unexpected(IoError::from_errno(errno));
  }
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string hex(FRESH_SUFFIX_DIGITS, '0');
  for (char& c : hex) {
    c = DIGITS[value & 0xf];
    value >>= 4;
  }
  return hex;
}

struct FreshFile {
  int fd = -1;
  std::string path;
};

// A new file of its own beside `path`, which no one else has opened.
std::expected<FreshFile, IoError> create_fresh(const std::string& path) {
  const std::string prefix = fresh_prefix(path);
  int error = EEXIST;
  for (int attempt = 0; attempt < FRESH_NAME_ATTEMPTS && error == EEXIST; ++attempt) {
    auto hex = random_hex();
    if (!hex) return std::unexpected(hex.error());
    std::string fresh = prefix + *hex;
    const int fd =
        ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return FreshFile{fd, std::move(fresh)};
    error = errno;
  }
  return std::unexpected(IoError::from_errno(error));
}

std::expected<void, IoError> write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  // A large page-aligned buffer goes to the file without a copy into the page cache, which
  // costs more than the download's own copy; the unaligned tail follows through the cache.
  if (const std::size_t direct = direct_part(bytes); direct > 0 && set_direct(fd, true)) {
    if (auto written = write_range(fd, bytes, done, direct, true); !written) return written;
    if (!set_direct(fd, false)) return std::unexpected(IoError::from_errno(errno));
  }
  return write_range(fd, bytes, done, bytes.size(), false);
}

// So that a rename in the folder outlives a crash.
std::expected<void, IoError> sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(IoError::from_errno(errno));
  const bool synced = ::fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  if (!synced) return std::unexpected(IoError::from_errno(error));
  return {};
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::expected<void, IoError> ensure_directory(const std::string& path) {
  if (path.empty()) return std::unexpected(IoError::from_errno(ENOENT));
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  int error = errno;
  if (error == ENOENT) {
    std::string parent = path;
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    const auto slash = parent.rfind('/');
    if (slash != std::string::npos && slash > 0) {
      parent.resize(slash);
      if (auto made = ensure_directory(parent); !made) return made;
      if (::mkdir(path.c_str(), 0777) == 0) return {};
      error = errno;
    }
  }
  if (is_directory(path)) return {};
  return std::unexpected(IoError::from_errno(error));
}

std::expected<void, IoError> write_file(const std::string& path,
                                        std::span<const std::uint8_t> bytes, FileAccess access) {
  auto fresh = create_fresh(path);
  if (!fresh) return std::unexpected(fresh.error());
  const auto fail = [&fresh](IoError error) {
    if (fresh->fd >= 0) ::close(fresh->fd);
    ::unlink(fresh->path.c_str());
    return std::unexpected(std::move(error));
  };
  if (auto written = write_all(fresh->fd, bytes); !written) return fail(written.error());
  if (access == FileAccess::owner_program && ::fchmod(fresh->fd, 0700) != 0) {
    return fail(IoError::from_errno(errno));
  }
  if (::fsync(fresh->fd) != 0) return fail(IoError::from_errno(errno));
  const int closed = ::close(fresh->fd);
  fresh->fd = -1;
  if (closed != 0) return fail(IoError::from_errno(errno));
  if (::rename(fresh->path.c_str(), path.c_str()) != 0) return fail(IoError::from_errno(errno));
  return sync_folder(split_path(path).folder);
}

void remove_write_leftovers(const std::string& path) {
  const auto [folder, name] = split_path(path);
  const std::string prefix = "." + name + ".";
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view entry_name(entry->d_name);
    if (entry_name.size() == prefix.size() + FRESH_SUFFIX_DIGITS &&
        entry_name.starts_with(prefix)) {
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
  }
  ::closedir(dir);
}

std::expected<void, IoError> remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(IoError::from_errno(errno));
  }
  return {};
}

}  // namespace albumeer::sys
