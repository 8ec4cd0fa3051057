// Environment variables and host time stamps.
#include "platform/host_env.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/secret_wipe.h"

// The environment array is walked directly to find every entry for a name, not only the first one
// that getenv returns.
extern char** environ;

namespace tvor {
namespace {

struct tm local_parts(int64_t seconds) {
  time_t t = static_cast<time_t>(seconds);
  struct tm parts {};
  // localtime_r converts into the caller's own struct, so concurrent callers do not share a
  // buffer.
  localtime_r(&t, &parts);
  return parts;
}

}  // namespace

std::optional<std::string> host_env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

std::optional<std::string> take_secret_env(const char* name) {
  const size_t name_length = std::strlen(name);
  std::optional<std::string> value;
  std::vector<char*> entries;  // a started environment may hold a name twice
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    // The '=' must follow the name directly, so "ID" does not match an entry "IDS=x".
    if (std::strncmp(*e, name, name_length) != 0 || (*e)[name_length] != '=') continue;
    if (!value) value = std::string(*e + name_length + 1);  // the one getenv gives
    entries.push_back(*e);
  }
  // unsetenv finds the entries by their text, so it goes first; the library
  // never frees the strings it drops, so they can be overwritten after.
  ::unsetenv(name);
  // Each entry string is overwritten in place after unsetenv has removed it from the array.
  for (char* entry : entries) wipe_secret(entry, std::strlen(entry));
  return value;
}

// Names are collected first and taken afterwards, because take_secret_env calls unsetenv, which
// changes the array being walked. Duplicates are listed once. With prefix "X_", the entry "X_A=v"
// yields ("A", "v").
std::vector<std::pair<std::string, std::string>> take_secret_envs(const char* prefix) {
  const size_t prefix_length = std::strlen(prefix);
  std::vector<std::string> names;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (std::strncmp(*e, prefix, prefix_length) != 0) continue;
    const char* equals = std::strchr(*e, '=');
    if (equals == nullptr) continue;
    std::string name(*e, static_cast<size_t>(equals - *e));
    bool seen = false;
    for (const std::string& n : names) seen = seen || n == name;
    if (!seen) names.push_back(std::move(name));
  }
  std::vector<std::pair<std::string, std::string>> taken;
  for (const std::string& name : names) {
    std::optional<std::string> value = take_secret_env(name.c_str());
    if (value) taken.emplace_back(name.substr(prefix_length), std::move(*value));
  }
  return taken;
}

std::string program_path_setting() {
  auto v = host_env("TVOR_PATH");
  return v ? *v : std::string("Z:\\");
}

uint16_t dos_file_date(int64_t seconds) {
  struct tm p = local_parts(seconds);
  int year = p.tm_year + 1900;
  // Years past 2107 are clamped to 127, the most that 7 bits hold; month and day still come from
  // the real date.
  int y = year < 1980 ? 0 : (year > 2107 ? 127 : year - 1980);
  // Any date before 1980 becomes 1 January 1980, which is (1<<5)|1 = 33.
  if (year < 1980) return static_cast<uint16_t>((1 << 5) | 1);  // 1 January 1980
  // For 15 March 2024, y = 44, so the result is (44<<9)|(3<<5)|15 = 22528+96+15 = 22639.
  return static_cast<uint16_t>((y << 9) | ((p.tm_mon + 1) << 5) | p.tm_mday);
}

uint16_t dos_file_time(int64_t seconds) {
  struct tm p = local_parts(seconds);
  // Seconds are halved to fit 5 bits. 13:45:31 gives (13<<11)|(45<<5)|15 = 26624+1440+15 = 28079.
  return static_cast<uint16_t>((p.tm_hour << 11) | (p.tm_min << 5) | (p.tm_sec / 2));
}

}  // namespace tvor
