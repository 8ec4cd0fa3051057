// Environment of the host, and host time stamps in DOS form. (The DOS clock
// itself is platform/clock.h.)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tvor {

// The value of a host environment variable, or nothing when it is not set.
std::optional<std::string> host_env(const char* name);

// Reads a variable that holds a secret (an owner ID) and takes it out of the
// process: the variable is removed from the environment, so no child process
// inherits it, and the bytes of its entry are overwritten where they lie, in
// the block the process was started with too, which is what others see of
// the environment (/proc/PID/environ) and what unsetenv alone leaves as it
// was. Nothing when it is not set.
std::optional<std::string> take_secret_env(const char* name);

// Takes every variable whose name begins with `prefix` out of the process as
// take_secret_env does: (the rest of its name, its value) for each.
std::vector<std::pair<std::string, std::string>> take_secret_envs(const char* prefix);

// The program's PATH: TVOR_PATH, default "Z:\" (the host's PATH lists host
// program folders and is not used).
std::string program_path_setting();

// A host time stamp (seconds since 1970) as local DOS packed date
// ((year-1980)<<9 | month<<5 | day) and time (hour<<11 | minute<<5 | second/2).
uint16_t dos_file_date(int64_t seconds);
uint16_t dos_file_time(int64_t seconds);

}  // namespace tvor
