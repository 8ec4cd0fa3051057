// The hand-over from the program entry to the session driver. Until the
// session driver exists this says so and fails: no run may look successful.
#include "platform/host_env.h"
#include "runtime/file_services.h"
#include "session/program_entry.h"

namespace tvor {

// Exit code while the session is missing: none of the program's own codes.
constexpr int EXIT_SESSION_MISSING = 3;

int run_session(StartValues& start) {
  start.owner_id.assign(start.owner_id.size(), '\0');
  write_text(2, "tvor: the session is not built yet\n");
  return EXIT_SESSION_MISSING;
}

}  // namespace tvor
