// The field-mapping screen of step 5 as the session runs it: the two key
// hints under the list, the list itself, and one key at a time until the user
// leaves. The layouts are compared again before every key, so the message
// line always says what converting with the mapping as it stands would do;
// F3 shows in detail what it would do to the values (the plan).
#pragma once

#include <functional>

#include "session/screens/mapping_screen.h"
#include "session/steps/session_state.h"

namespace tvor {

// Runs the screen over `data.mapping` from `view` (kept for the next time).
// `show_verdict` compares the layouts with the current mapping and shows the
// verdict on the message line. MAPPING_END_PROGRAM, MAPPING_BACK or
// MAPPING_CONVERT; with run-through, and in silent batch, MAPPING_CONVERT at
// once after the first verdict.
int run_mapping_screen(MappingScreenData& data, MappingView& view, SessionState& state,
                       const std::function<void()>& show_verdict);

}  // namespace tvor
