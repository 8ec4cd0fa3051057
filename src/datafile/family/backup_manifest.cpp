/*
 * Turns a backup manifest into its line-based text and reads it back. Encoding writes the header
 * line, the time line, then each family's family, drive and folder lines, its members and "end",
 * and appends a check line holding the FNV-1a 64 sum of every byte before it. Decoding splits the
 * text into LF-ended lines and verifies the header and the check before reading anything else. It
 * then walks the body with a small state counter that keeps the line order and rejects duplicates.
 * Escaping keeps each free-text field free of blanks, so splitting a line at its blanks stays
 * unambiguous.
 */
#include "datafile/family/backup_manifest.h"

#include <cinttypes>
#include <cstdio>

#include "platform/dos_namespace.h"

namespace tvor {
namespace {

constexpr char HEADER_LINE[] = "TVOR-BACKUP 1";
constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

// A blank (0x20) becomes "%20" and "%" becomes "%25", so the result never holds a blank, a control
// byte or a bare "%".
std::string escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte > '~' || byte == '%') {
      out += '%';
      out += HEX_DIGITS[byte >> 4];
      out += HEX_DIGITS[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reverses escaped. It refuses a raw blank or a byte outside printable ASCII, a "%" not followed
// by two hex digits, and an empty result, so an empty field never decodes. Lower-case hex digits
// are accepted here too.
bool unescaped(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte <= ' ' || byte > '~') return false;
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must exist: for "A%4", i is 1 and i + 2 equals the size, so the text is refused.
    if (i + 2 >= text.size()) return false;
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return !out.empty();
}

// Zero-padded to 16 lower-case digits, the only shape parse_hex16 accepts.
std::string hex16(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, value);
  return text;
}

// Only exactly 16 lower-case digits pass. An upper-case sum is refused even though hex_value could
// read it.
bool parse_hex16(const std::string& text, uint64_t& out) {
  if (text.size() != 16) return false;
  out = 0;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    out = out * 16 + static_cast<uint64_t>(hex_value(c));
  }
  return true;
}

// At most 19 digits keeps the value inside uint64_t, since 19 nines is below 2^64 (about 1.8e19).
bool parse_decimal(const std::string& text, uint64_t& out) {
  if (text.empty() || text.size() > 19) return false;
  out = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

// "2026-12-13T13:53:03".
bool is_time(const std::string& text) {
  static constexpr char SHAPE[] = "dddd-dd-ddTdd:dd:dd";
  // sizeof counts SHAPE's terminating zero, hence the - 1 (19 characters). Only digits and
  // separators are checked, not whether a month or hour is in range.
  if (text.size() != sizeof SHAPE - 1) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (SHAPE[i] == 'd' ? (text[i] < '0' || text[i] > '9') : text[i] != SHAPE[i]) return false;
  return true;
}

// A family folder of the backup: one name, no way out of the backup folder.
bool is_family_folder(const std::string& name) {
  // One path component: no slash, no blank or non-ASCII byte, and neither "." nor "..".
  if (name.empty() || name.size() > 64 || name == "." || name == "..") return false;
  for (const char c : name)
    if (c == '/' || static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) > '~')
      return false;
  return true;
}

// Splits at single blanks into at most max_fields parts. The last part keeps the rest of the line,
// blanks included, and two blanks in a row give an empty field. Callers ask for one part more than
// they accept, so a member line with a fifth field comes back as 5 parts and is refused.
std::vector<std::string> split_fields(const std::string& line, size_t max_fields) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (fields.size() + 1 < max_fields) {
    const size_t blank = line.find(' ', start);
    if (blank == std::string::npos) break;
    fields.push_back(line.substr(start, blank - start));
    start = blank + 1;
  }
  fields.push_back(line.substr(start));
  return fields;
}

std::string member_line(const char* kind, const BackupMember& member) {
  return std::string(kind) + " " + member.name + " " + std::to_string(member.digest.size) + " " +
         hex16(member.digest.sum) + "\n";
}

}  // namespace

std::string encode_backup_manifest(const BackupManifest& manifest) {
  std::string text = std::string(HEADER_LINE) + "\n";
  text += "time " + manifest.time + "\n";
  for (const BackupFamily& family : manifest.families) {
    text += "family " + family.folder + " " + escaped(family.dos_name) + "\n";
    text += std::string("drive ") + family.drive + " " + escaped(family.drive_root) + "\n";
    text += "folder " + escaped(family.host_folder) + "\n";
    for (const BackupMember& member : family.old_members) text += member_line("old", member);
    for (const BackupMember& member : family.new_members) text += member_line("new", member);
    text += "end\n";
  }
  // decode recomputes this sum over the bytes before the check line's start, so the two cover the
  // same bytes.
  const uint64_t check =
      fnv1a64(FNV1A64_START, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  text += "check " + hex16(check) + "\n";
  return text;
}

bool decode_backup_manifest(const std::string& text, BackupManifest& out, std::string& why) {
  out = BackupManifest{};
  std::vector<std::string> lines;
  std::vector<size_t> starts;
  // Every line must end in LF, and a trailing fragment means the file was cut. starts keeps each
  // line's offset, so the check can be summed up to the last line.
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      why = "the last line has no end: the manifest was cut short";
      return false;
    }
    starts.push_back(start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (lines.empty() || lines[0] != HEADER_LINE) {
    why = "not a backup manifest (it does not begin with " + std::string(HEADER_LINE) + ")";
    return false;
  }
  const std::vector<std::string> last = split_fields(lines.back(), 2);
  uint64_t check = 0;
  // At least three lines are needed: the header, the time line and the check line.
  if (lines.size() < 3 || last.size() != 2 || last[0] != "check" || !parse_hex16(last[1], check)) {
    why = "it has no check line at its end: the manifest was cut short";
    return false;
  }
  // starts.back() is the check line's offset, so the sum stops exactly where encode's did.
  if (fnv1a64(FNV1A64_START, reinterpret_cast<const uint8_t*>(text.data()), starts.back()) !=
      check) {
    why = "its check does not match: the manifest was changed or damaged";
    return false;
  }
  auto fail = [&](size_t index, const std::string& what) {
    why = "line " + std::to_string(index + 1) + ": " + what;
    return false;
  };
  const std::vector<std::string> time = split_fields(lines[1], 2);
  if (time.size() != 2 || time[0] != "time" || !is_time(time[1]))
    return fail(1, "a time line was expected");
  out.time = time[1];
  BackupFamily* family = nullptr;
  int part = 0;  // within a family: 1 after "family", 2 "drive", 3 "folder", 4 members
  // i + 1 < lines.size() stops before the check line, which was read above.
  for (size_t i = 2; i + 1 < lines.size(); ++i) {
    const std::string& line = lines[i];
    // The text before the first blank; a line without a blank, such as "end", is taken whole.
    const std::string kind = line.substr(0, line.find(' '));
    if (kind == "family") {
      if (family != nullptr) return fail(i, "a family began before the last one ended");
      const std::vector<std::string> f = split_fields(line, 3);
      BackupFamily next;
      if (f.size() != 3 || !is_family_folder(f[1]) || !unescaped(f[2], next.dos_name))
        return fail(i, "a family line is not folder and DOS name");
      next.folder = f[1];
      for (const BackupFamily& other : out.families)
        if (other.folder == next.folder) return fail(i, "the folder " + f[1] + " is named twice");
      out.families.push_back(std::move(next));
      family = &out.families.back();
      part = 1;
    } else if (kind == "drive") {
      const std::vector<std::string> f = split_fields(line, 3);
      // The drive must be one upper-case letter, and the line must directly follow the family
      // line.
      if (family == nullptr || part != 1 || f.size() != 3 || f[1].size() != 1 || f[1][0] < 'A' ||
          f[1][0] > 'Z' || !unescaped(f[2], family->drive_root))
        return fail(i, "a drive line was expected after the family line");
      family->drive = f[1][0];
      part = 2;
    } else if (kind == "folder") {
      const std::vector<std::string> f = split_fields(line, 2);
      if (family == nullptr || part != 2 || f.size() != 2 || !unescaped(f[1], family->host_folder))
        return fail(i, "a folder line was expected after the drive line");
      part = 3;
    } else if (kind == "old" || kind == "new") {
      const std::vector<std::string> f = split_fields(line, 5);
      BackupMember member;
      // part < 3 lets members follow the folder line or earlier members. An old member is refused
      // once a new one is listed, and names are compared only within their own list.
      if (family == nullptr || part < 3 || f.size() != 4 || !is_dos_83_name(f[1]) ||
          !parse_decimal(f[2], member.digest.size) || !parse_hex16(f[3], member.digest.sum))
        return fail(i, "a member line is not name, size and sum within a family");
      if (kind == "old" && !family->new_members.empty())
        return fail(i, "an old member after the new ones");
      member.name = f[1];
      std::vector<BackupMember>& list = kind == "old" ? family->old_members : family->new_members;
      for (const BackupMember& other : list)
        if (other.name == member.name) return fail(i, member.name + " is listed twice");
      list.push_back(std::move(member));
      part = 4;
    } else if (line == "end") {
      // A family needs at least its folder line, so a family with neither old nor new members is
      // accepted.
      if (family == nullptr || part < 3) return fail(i, "an end without a whole family");
      family = nullptr;
      part = 0;
    } else {
      return fail(i, "a line of no known kind");
    }
  }
  // The index of the check line, so the message names its line number.
  if (family != nullptr) return fail(lines.size() - 1, "the last family has no end line");
  if (out.families.empty()) return fail(lines.size() - 1, "no family is kept");
  return true;
}

}  // namespace tvor
