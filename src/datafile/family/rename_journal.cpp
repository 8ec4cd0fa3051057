/*
 * Encodes and decodes a family's rename journal in either on-disk version. encode_family_journal
 * writes version 1 through encode_rename_journal when the journal has no removals and no program
 * journal; otherwise it writes version 2. decode_family_journal dispatches on the version field:
 * version 2 goes only to decode_set_journal, and anything else goes to decode_rename_journal,
 * which accepts version 1 alone. Both decoders test the exact size and the journal_check value
 * before they read a single name.
 */
#include "datafile/family/rename_journal.h"

#include <cstring>

#include "platform/coding.h"

namespace tvor {
namespace {

constexpr char SIGNATURE[4] = {'T', 'V', 'R', 'J'};

// A name must fit its 13-byte zero-padded field with at least one zero left over, so it may hold 1
// to 12 characters. "DATA.WK1" fits, while a 13-character name makes the whole encode return
// empty.
bool put_name(uint8_t* out, const std::string& name) {
  if (name.empty() || name.size() >= RENAME_JOURNAL_NAME_SIZE ||
      name.find('\0') != std::string::npos)
    return false;
  std::memset(out, 0, RENAME_JOURNAL_NAME_SIZE);
  std::memcpy(out, name.data(), name.size());
  return true;
}

// The name ends at the first zero. A field with no zero yields all 13 bytes, so the length stays
// bounded.
std::string get_name(const uint8_t* in) {
  const void* zero = std::memchr(in, 0, RENAME_JOURNAL_NAME_SIZE);
  const size_t n =
      zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - in) : RENAME_JOURNAL_NAME_SIZE;
  return std::string(reinterpret_cast<const char*>(in), n);
}

// Version 2 after its signature and version.
bool decode_set_journal(const std::vector<uint8_t>& bytes, RenameJournal& journal) {
  if (bytes.size() < RENAME_JOURNAL_SET_HEADER_SIZE + RENAME_JOURNAL_CHECK_SIZE) return false;
  const uint16_t renames = get_u16(bytes.data() + 6);
  const uint16_t removals = get_u16(bytes.data() + 8);
  const uint16_t path = get_u16(bytes.data() + 10);
  // A version 2 journal must carry at least one step, so n + m = 0 is refused even though each
  // count alone may be zero.
  if (renames > RENAME_JOURNAL_MAX || removals > RENAME_JOURNAL_MAX || renames + removals == 0 ||
      path > RENAME_JOURNAL_PATH_MAX)
    return false;
  // The exact size comes from the counts: 2 renames, 1 removal and a 30-byte path give 28 + 52 +
  // 13 + 30 = 123 bytes, plus 4 check bytes.
  const size_t body = RENAME_JOURNAL_SET_HEADER_SIZE +
                      static_cast<size_t>(RENAME_JOURNAL_ENTRY_SIZE) * renames +
                      static_cast<size_t>(RENAME_JOURNAL_NAME_SIZE) * removals + path;
  if (bytes.size() != body + RENAME_JOURNAL_CHECK_SIZE) return false;
  if (get_u32(bytes.data() + body) != journal_check(bytes.data(), body)) return false;
  // The set id is copied whatever p is. For a family put in place alone, it holds the zeros the
  // encoder left.
  std::memcpy(journal.set_id.data(), bytes.data() + 12, SET_ID_SIZE);
  const uint8_t* at = bytes.data() + RENAME_JOURNAL_SET_HEADER_SIZE;
  for (uint16_t i = 0; i < renames; ++i, at += RENAME_JOURNAL_ENTRY_SIZE) {
    FamilyRename r{get_name(at), get_name(at + RENAME_JOURNAL_NAME_SIZE)};
    if (r.work_name.empty() || r.final_name.empty()) return false;
    journal.renames.push_back(std::move(r));
  }
  for (uint16_t i = 0; i < removals; ++i, at += RENAME_JOURNAL_NAME_SIZE) {
    std::string name = get_name(at);
    if (name.empty()) return false;
    journal.removals.push_back(std::move(name));
  }
  // The path runs up to the check and may be empty. A zero byte inside it is refused, as the
  // encoder refuses one.
  journal.program_journal.assign(reinterpret_cast<const char*>(at), path);
  return journal.program_journal.find('\0') == std::string::npos;
}

}  // namespace

// This is 32-bit FNV-1a: it starts from the offset basis, and for each byte it XORs the byte in,
// then multiplies by the FNV prime.
uint32_t journal_check(const uint8_t* bytes, size_t size) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= 16777619u;
  }
  return hash;
}

std::vector<uint8_t> encode_family_journal(const RenameJournal& journal) {
  // Without removals or a set, version 2 would add nothing, so the version 1 layout is written.
  if (journal.removals.empty() && !journal.in_set()) return encode_rename_journal(journal.renames);
  if (journal.renames.size() > RENAME_JOURNAL_MAX || journal.removals.size() > RENAME_JOURNAL_MAX ||
      journal.renames.size() + journal.removals.size() == 0 ||
      journal.program_journal.size() > RENAME_JOURNAL_PATH_MAX ||
      journal.program_journal.find('\0') != std::string::npos)
    return {};
  std::vector<uint8_t> out(RENAME_JOURNAL_SET_HEADER_SIZE +
                           RENAME_JOURNAL_ENTRY_SIZE * journal.renames.size() +
                           RENAME_JOURNAL_NAME_SIZE * journal.removals.size() +
                           journal.program_journal.size() + RENAME_JOURNAL_CHECK_SIZE);
  std::memcpy(out.data(), SIGNATURE, 4);
  put_u16(out.data() + 4, RENAME_JOURNAL_SET_VERSION);
  put_u16(out.data() + 6, static_cast<uint16_t>(journal.renames.size()));
  put_u16(out.data() + 8, static_cast<uint16_t>(journal.removals.size()));
  put_u16(out.data() + 10, static_cast<uint16_t>(journal.program_journal.size()));
  // The vector is zero-filled when it is constructed, so a lone family's set id field stays all
  // zeros without a write.
  if (journal.in_set()) std::memcpy(out.data() + 12, journal.set_id.data(), SET_ID_SIZE);
  uint8_t* at = out.data() + RENAME_JOURNAL_SET_HEADER_SIZE;
  for (const FamilyRename& r : journal.renames) {
    if (!put_name(at, r.work_name) || !put_name(at + RENAME_JOURNAL_NAME_SIZE, r.final_name))
      return {};
    at += RENAME_JOURNAL_ENTRY_SIZE;
  }
  for (const std::string& name : journal.removals) {
    if (!put_name(at, name)) return {};
    at += RENAME_JOURNAL_NAME_SIZE;
  }
  std::memcpy(at, journal.program_journal.data(), journal.program_journal.size());
  at += journal.program_journal.size();
  put_u32(at, journal_check(out.data(), static_cast<size_t>(at - out.data())));
  return out;
}

bool decode_family_journal(const std::vector<uint8_t>& bytes, RenameJournal& journal) {
  journal = RenameJournal{};
  if (bytes.size() >= 6 && std::memcmp(bytes.data(), SIGNATURE, 4) == 0 &&
      get_u16(bytes.data() + 4) == RENAME_JOURNAL_SET_VERSION) {
    // Bytes that carry the version 2 signature never fall back to version 1. If they fail to
    // decode, the journal is reset so that no partial renames or removals reach the caller.
    if (decode_set_journal(bytes, journal)) return true;
    journal = RenameJournal{};
    return false;
  }
  // Short, foreign and version 1 bytes all go to the version 1 decoder, which rejects any version
  // other than 1.
  return decode_rename_journal(bytes, journal.renames);
}

std::vector<uint8_t> encode_rename_journal(const std::vector<FamilyRename>& renames) {
  // Unlike version 2, version 1 needs at least one rename, since renames are all it holds.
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
  put_u32(at, journal_check(out.data(), static_cast<size_t>(at - out.data())));
  return out;
}

bool decode_rename_journal(const std::vector<uint8_t>& bytes, std::vector<FamilyRename>& renames) {
  renames.clear();
  if (bytes.size() < RENAME_JOURNAL_HEADER_SIZE + RENAME_JOURNAL_CHECK_SIZE) return false;
  if (std::memcmp(bytes.data(), SIGNATURE, 4) != 0 ||
      get_u16(bytes.data() + 4) != RENAME_JOURNAL_VERSION)
    return false;
  const uint16_t count = get_u16(bytes.data() + 6);
  // `body` is computed before `count` is range-checked. It is a size_t, so even 65535 entries
  // cannot overflow it.
  const size_t body =
      RENAME_JOURNAL_HEADER_SIZE + static_cast<size_t>(RENAME_JOURNAL_ENTRY_SIZE) * count;
  // The size must match exactly: n = 3 gives 8 + 78 + 4 = 90 bytes, and any other length is
  // refused.
  if (count == 0 || count > RENAME_JOURNAL_MAX || bytes.size() != body + RENAME_JOURNAL_CHECK_SIZE)
    return false;
  if (get_u32(bytes.data() + body) != journal_check(bytes.data(), body)) return false;
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t* at = bytes.data() + RENAME_JOURNAL_HEADER_SIZE +
                        static_cast<size_t>(i) * RENAME_JOURNAL_ENTRY_SIZE;
    FamilyRename r{get_name(at), get_name(at + RENAME_JOURNAL_NAME_SIZE)};
    // The encoder never writes an empty name, so an empty field marks bytes that are not a
    // journal.
    if (r.work_name.empty() || r.final_name.empty()) return false;
    renames.push_back(std::move(r));
  }
  return true;
}

}  // namespace tvor
