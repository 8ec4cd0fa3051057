/*
 * A function-local static holds the run's single RuntimeSettings, built with its defaults on the
 * first call.
 */
#include "runtime/startup/runtime_settings.h"

namespace tvor {

RuntimeSettings& runtime_settings() {
  static RuntimeSettings settings;
  return settings;
}

}  // namespace tvor
