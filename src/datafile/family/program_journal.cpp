/*
 * Turns a ProgramJournal into the byte layout of program_journal.h and back. The encoder sizes its
 * buffer once from the member paths, then writes the header, the length-prefixed paths and the
 * journal_check value. The decoder tests size, signature, version, count and check before it
 * parses any path, so a journal cut short while it was written decodes as false.
 */
#include "datafile/family/program_journal.h"

#include <cstring>

#include "platform/coding.h"

namespace tvor {
namespace {

constexpr char SIGNATURE[4] = {'T', 'V', 'P', 'J'};

// The encoder and the decoder share this rule, so a path the encoder refuses is also never
// accepted from disk.
bool path_fits(const std::string& path) {
  return !path.empty() && path.size() <= RENAME_JOURNAL_PATH_MAX &&
         path.find('\0') == std::string::npos;
}

}  // namespace

std::vector<uint8_t> encode_program_journal(const ProgramJournal& journal) {
  if (journal.members.empty() || journal.members.size() > PROGRAM_JOURNAL_MAX) return {};
  // Header, check and two length bytes per path: two members of 10 and 20 bytes give 24 + 4 + 2 +
  // 10 + 2 + 20 = 62 bytes.
  size_t size = PROGRAM_JOURNAL_HEADER_SIZE + RENAME_JOURNAL_CHECK_SIZE;
  for (const std::string& member : journal.members) {
    if (!path_fits(member)) return {};
    size += 2 + member.size();
  }
  std::vector<uint8_t> out(size);
  std::memcpy(out.data(), SIGNATURE, 4);
  put_u16(out.data() + 4, PROGRAM_JOURNAL_VERSION);
  put_u16(out.data() + 6, static_cast<uint16_t>(journal.members.size()));
  std::memcpy(out.data() + 8, journal.set_id.data(), SET_ID_SIZE);
  uint8_t* at = out.data() + PROGRAM_JOURNAL_HEADER_SIZE;
  for (const std::string& member : journal.members) {
    put_u16(at, static_cast<uint16_t>(member.size()));
    std::memcpy(at + 2, member.data(), member.size());
    at += 2 + member.size();
  }
  // Here `at` points just past the last path, so the check covers every byte before it and fills
  // exactly the final four bytes.
  put_u32(at, journal_check(out.data(), static_cast<size_t>(at - out.data())));
  return out;
}

bool decode_program_journal(const std::vector<uint8_t>& bytes, ProgramJournal& journal) {
  journal = ProgramJournal{};
  if (bytes.size() < PROGRAM_JOURNAL_HEADER_SIZE + RENAME_JOURNAL_CHECK_SIZE) return false;
  if (std::memcmp(bytes.data(), SIGNATURE, 4) != 0 ||
      get_u16(bytes.data() + 4) != PROGRAM_JOURNAL_VERSION)
    return false;
  const uint16_t count = get_u16(bytes.data() + 6);
  if (count == 0 || count > PROGRAM_JOURNAL_MAX) return false;
  const size_t body = bytes.size() - RENAME_JOURNAL_CHECK_SIZE;
  // The check is tested before any length is trusted, so a torn write fails here with the journal
  // still empty.
  if (get_u32(bytes.data() + body) != journal_check(bytes.data(), body)) return false;
  std::memcpy(journal.set_id.data(), bytes.data() + 8, SET_ID_SIZE);
  auto fail = [&] {
    journal = ProgramJournal{};
    return false;
  };
  size_t at = PROGRAM_JOURNAL_HEADER_SIZE;
  for (uint16_t i = 0; i < count; ++i) {
    // `body - at` cannot wrap, because `at` starts at 24, which is no more than `body`, and each
    // step is bounded by the tests that follow it.
    if (body - at < 2) return fail();
    const uint16_t length = get_u16(bytes.data() + at);
    if (body - at - 2 < length) return fail();
    std::string member(reinterpret_cast<const char*>(bytes.data() + at + 2), length);
    if (!path_fits(member)) return fail();
    journal.members.push_back(std::move(member));
    at += 2 + length;
  }
  // Bytes left over before the check mean the count and the lengths disagree.
  if (at != body) return fail();
  return true;
}

}  // namespace tvor
