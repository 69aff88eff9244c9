#include "sys/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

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
                                        std::span<const std::uint8_t> bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(IoError::from_errno(errno));
  const auto fail = [fd](IoError error) {
    ::close(fd);
    return std::unexpected(std::move(error));
  };
  if (::ftruncate(fd, 0) != 0) return fail(IoError::from_errno(errno));
  std::size_t done = 0;
  // A large page-aligned buffer goes to the file without a copy into the page cache, which
  // costs more than the download's own copy; the unaligned tail follows through the cache.
  // Neither is flushed.
  if (const std::size_t direct = direct_part(bytes); direct > 0 && set_direct(fd, true)) {
    auto written = write_range(fd, bytes, done, direct, true);
    if (!written) return fail(std::move(written.error()));
    if (!set_direct(fd, false)) return fail(IoError::from_errno(errno));
  }
  if (auto written = write_range(fd, bytes, done, bytes.size(), false); !written) {
    return fail(std::move(written.error()));
  }
  ::close(fd);
  return {};
}

}  // namespace albumeer::sys
