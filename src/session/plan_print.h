// The plan and the report as text for people and as one JSON document for
// scripts. The plan says what a restructure would do; the report of a real
// run says the same of what it did.
#pragma once

#include <string>

#include "session/plan_facts.h"

namespace tvor {

enum class PlanWording { plan, report };

std::string plan_text(const PlanFacts& facts, PlanWording wording);
std::string plan_json(const PlanFacts& facts, PlanWording wording);

// The last line of the text: what the verdict is, without the line end.
std::string plan_verdict(const PlanFacts& facts, PlanWording wording);

}  // namespace tvor
