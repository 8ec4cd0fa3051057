// Host paths where a user types them. A SOURCE, INPUT or OUTPUT that holds a
// "/" (relative, "data/CUST.TAL", or absolute through the keyed form,
// "S=/srv/app/CUST.TAL") names a host file: its folder becomes a drive that
// TVOR_DRIVES leaves free, for this run, and the slot its DOS name on that
// drive ("D:\CUST.TAL"). Data file names that come from the declaration still
// resolve against drive C:, as the program itself resolves them when it runs.
#pragma once

#include <string>

#include "session/entry/command_line.h"

namespace tvor {

// Maps the host paths of the S, I and O slots (before they are upper-cased).
// 0, or -1 with `error` set ("CUSTOMER-2024.DAT: data file names are 8.3 DOS
// names", "/srv/app: no such folder", no free drive letter).
int map_host_paths(CommandSlots& slots, std::string& error);

// The letter of a drive that is the host folder `folder` already, or of a
// free one (D: to Y:) made to be it for this run; 0 when none is free.
char drive_for_host_folder(const std::string& folder);

// The hint a failed run adds when an argument began with "/" and held another
// "/": it was taken for a switch. Empty when no argument looks so.
std::string switch_hint(int argc, char** argv);

}  // namespace tvor
