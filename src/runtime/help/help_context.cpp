/*
 * Holds the run's single help context, created on first use.
 */
#include "runtime/help/help_context.h"

namespace tvor {

HelpContext& help_context() {
  static HelpContext context;
  return context;
}

}  // namespace tvor
