// How many processors this process may run on (its affinity, as `taskset`
// sets it), for deciding whether a second thread can work beside the first.
#pragma once

namespace tvor {

// At least 1.
unsigned usable_cores();

}  // namespace tvor
