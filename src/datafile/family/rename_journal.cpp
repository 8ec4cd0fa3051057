#include "datafile/family/rename_journal.h"

#include <cstring>

#include "platform/coding.h"

namespace tvor {
namespace {

constexpr char SIGNATURE[4] = {'T', 'V', 'R', 'J'};

uint32_t fnv1a(const uint8_t* bytes, size_t size) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= 16777619u;
  }
  return hash;
}

bool put_name(uint8_t* out, const std::string& name) {
  if (name.empty() || name.size() >= RENAME_JOURNAL_NAME_SIZE ||
      name.find('\0') != std::string::npos)
    return false;
  std::memset(out, 0, RENAME_JOURNAL_NAME_SIZE);
  std::memcpy(out, name.data(), name.size());
  return true;
}

std::string get_name(const uint8_t* in) {
  const void* zero = std::memchr(in, 0, RENAME_JOURNAL_NAME_SIZE);
  const size_t n =
      zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - in) : RENAME_JOURNAL_NAME_SIZE;
  return std::string(reinterpret_cast<const char*>(in), n);
}

}  // namespace

std::vector<uint8_t> encode_rename_journal(const std::vector<FamilyRename>& renames) {
  if (renames.empty() || renames.size() > RENAME_JOURNAL_MAX) return {};
  std::vector<uint8_t> out(RENAME_JOURNAL_HEADER_SIZE + RENAME_JOURNAL_ENTRY_SIZE * renames.size() +
                           RENAME_JOURNAL_CHECK_SIZE);
  std::memcpy(out.data(), SIGNATURE, 4);
  put_u16(out.data() + 4, RENAME_JOURNAL_VERSION);
  put_u16(out.data() + 6, static_cast<uint16_t>(renames.size()));
  uint8_t* at = out.data() + RENAME_JOURNAL_HEADER_SIZE;
  for (const FamilyRename& r : renames) {
    if (!put_name(at, r.work_name) || !put_name(at + RENAME_JOURNAL_NAME_SIZE, r.final_name))
      return {};
    at += RENAME_JOURNAL_ENTRY_SIZE;
  }
  put_u32(at, fnv1a(out.data(), static_cast<size_t>(at - out.data())));
  return out;
}

bool decode_rename_journal(const std::vector<uint8_t>& bytes, std::vector<FamilyRename>& renames) {
  renames.clear();
  if (bytes.size() < RENAME_JOURNAL_HEADER_SIZE + RENAME_JOURNAL_CHECK_SIZE) return false;
  if (std::memcmp(bytes.data(), SIGNATURE, 4) != 0 ||
      get_u16(bytes.data() + 4) != RENAME_JOURNAL_VERSION)
    return false;
  const uint16_t count = get_u16(bytes.data() + 6);
  const size_t body =
      RENAME_JOURNAL_HEADER_SIZE + static_cast<size_t>(RENAME_JOURNAL_ENTRY_SIZE) * count;
  if (count == 0 || count > RENAME_JOURNAL_MAX || bytes.size() != body + RENAME_JOURNAL_CHECK_SIZE)
    return false;
  if (get_u32(bytes.data() + body) != fnv1a(bytes.data(), body)) return false;
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t* at = bytes.data() + RENAME_JOURNAL_HEADER_SIZE +
                        static_cast<size_t>(i) * RENAME_JOURNAL_ENTRY_SIZE;
    FamilyRename r{get_name(at), get_name(at + RENAME_JOURNAL_NAME_SIZE)};
    if (r.work_name.empty() || r.final_name.empty()) return false;
    renames.push_back(std::move(r));
  }
  return true;
}

}  // namespace tvor
