/*
 * Reads, copies and checksums whole host files through the HostIo that host_io() returns, so a
 * substitute installed for tests sees every call. digest_host_file and copy_host_file read in 1
 * MiB blocks and fold each block into a running FNV-1a sum and byte count. The copy adds a block
 * to its digest only after the block is fully written, so the digest covers exactly the bytes in
 * `to`. make_host_folders climbs to the first existing folder, then creates each missing one
 * downward and flushes it into its parent.
 */
#include "platform/host_file_copy.h"

#include <fcntl.h>

#include <vector>

#include "platform/host_io.h"

namespace tvor {
namespace {

// One block buffer of 1 MiB serves each read/write round, whatever the file size.
constexpr size_t BLOCK_SIZE = 1u << 20;

// Writes all of `count` bytes. 0, or -errno.
int write_all(HostIo& io, int fd, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    const int64_t n = io.write(fd, bytes, count);
    if (n < 0) return static_cast<int>(n);
    // A write that takes nothing is treated as an error, because looping on it would never end.
    if (n == 0) return -EIO;  // the host took nothing
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return 0;
}

// Trailing slashes are dropped first: "/a/b/" gives "/a", "/a" gives "/", "name" gives "." and "/"
// stays "/".
std::string parent_of(const std::string& path) {
  std::string parent = path;
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  const size_t slash = parent.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : parent.substr(0, slash);
}

}  // namespace

// Each byte is XORed in, then the sum is multiplied by the 64-bit FNV prime, wrapping modulo 2^64.
uint64_t fnv1a64(uint64_t sum, const uint8_t* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    sum ^= bytes[i];
    sum *= 1099511628211ull;
  }
  return sum;
}

int digest_host_file(const std::string& path, FileDigest& out) {
  HostIo& io = host_io();
  const int fd = io.open(path, O_RDONLY, 0);
  if (fd < 0) return fd;
  std::vector<uint8_t> block(BLOCK_SIZE);
  FileDigest digest{0, FNV1A64_START};
  int result = 0;
  for (;;) {
    const int64_t n = io.read(fd, block.data(), block.size());
    // On a read error the partial digest is dropped and `out` is left untouched; it is assigned
    // only on success.
    if (n < 0) result = static_cast<int>(n);
    if (n <= 0) break;
    digest.sum = fnv1a64(digest.sum, block.data(), static_cast<size_t>(n));
    digest.size += static_cast<uint64_t>(n);
  }
  io.close(fd);
  if (result == 0) out = digest;
  return result;
}

int copy_host_file(const std::string& from, const std::string& to, FileDigest& out,
                   CopyTarget target) {
  HostIo& io = host_io();
  const int in = io.open(from, O_RDONLY, 0);
  if (in < 0) return in;
  const int fd =
      io.open(to, O_WRONLY | O_CREAT | (target == CopyTarget::new_file ? O_EXCL : O_TRUNC), 0644);
  if (fd < 0) {
    io.close(in);
    return fd;
  }
  std::vector<uint8_t> block(BLOCK_SIZE);
  FileDigest digest{0, FNV1A64_START};
  int result = 0;
  for (;;) {
    const int64_t n = io.read(in, block.data(), block.size());
    if (n < 0) result = static_cast<int>(n);
    if (n <= 0) break;
    result = write_all(io, fd, block.data(), static_cast<size_t>(n));
    if (result != 0) break;
    digest.sum = fnv1a64(digest.sum, block.data(), static_cast<size_t>(n));
    digest.size += static_cast<uint64_t>(n);
  }
  io.close(in);
  // fsync runs only when every block was written. A failing close is reported only when nothing
  // failed before it.
  if (result == 0) result = io.fsync(fd);
  const int closed = io.close(fd);
  if (result == 0 && closed < 0) result = closed;
  if (result != 0) {
    // Any failure after `to` was opened deletes it. A replaced file has already lost its old
    // contents by then.
    io.unlink(to);
    return result;
  }
  out = digest;
  return 0;
}

int make_host_folders(const std::string& path) {
  HostIo& io = host_io();
  HostStat st;
  // An existing non-folder under the name gives -ENOTDIR.
  if (io.stat(path, st) == 0) return st.is_dir ? 0 : -ENOTDIR;
  const std::string parent = parent_of(path);
  // parent_of returns its input only for "/" and ".", which ends the recursion there.
  if (parent != path) {
    const int made = make_host_folders(parent);
    if (made != 0) return made;
  }
  int result = io.mkdir(path, 0755);
  // -EEXIST means the folder appeared between the stat and the mkdir. That is success only if the
  // name is now a folder.
  if (result == -EEXIST) return io.stat(path, st) == 0 && st.is_dir ? 0 : -ENOTDIR;
  if (result != 0) return result;
  // Flushing the parent makes the new folder's entry survive a crash.
  return io.fsync_dir(parent);
}

}  // namespace tvor
