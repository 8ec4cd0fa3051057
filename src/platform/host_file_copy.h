// Whole host files summed, copied and linked, for keeping a family of data
// files in a backup folder and putting it back. Host paths, not DOS names.
#pragma once

#include <cstdint>
#include <string>

namespace tvor {

// What a file holds, as a backup records it: its size and a 64-bit FNV-1a
// sum of its bytes.
struct FileDigest {
  uint64_t size = 0;
  uint64_t sum = 0;
  bool operator==(const FileDigest&) const = default;
};

// The FNV-1a sum of `size` bytes, continued from `sum` (start with
// FNV1A64_START).
constexpr uint64_t FNV1A64_START = 14695981039346656037ull;
uint64_t fnv1a64(uint64_t sum, const uint8_t* bytes, size_t size);

// Reads the host file `path` to its end. 0, or -errno.
int digest_host_file(const std::string& path, FileDigest& out);

// How copy_host_file treats a file `to` that is there already.
enum class CopyTarget { new_file, replace };

// Copies the host file `from` to `to` (created; with CopyTarget::new_file it
// must not exist yet, with replace one there is emptied first), flushed to
// disk before it returns, and gives the digest of the bytes copied. 0, or
// -errno (a partly written `to` is deleted).
int copy_host_file(const std::string& from, const std::string& to, FileDigest& out,
                   CopyTarget target = CopyTarget::new_file);

// Creates the folder `path` and every missing folder above it, each flushed
// into its parent. 0, or -errno (-ENOTDIR when a part is a file).
int make_host_folders(const std::string& path);

}  // namespace tvor
