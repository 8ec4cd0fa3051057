// The plan and the report as text for people and as one JSON document for
// scripts. The plan says what a restructure would do; the report of a real
// run says the same of what it did, in the past tense.
#pragma once

#include <string>

#include "session/plan/plan_facts.h"

namespace tvor {

enum class PlanWording { plan, report };

std::string plan_text(const PlanFacts& facts, PlanWording wording);

// The JSON document: the keys and their types are fixed by PLAN_JSON_SCHEMA
// and never change within one schema number (README, "The JSON of a plan and
// a report").
std::string plan_json(const PlanFacts& facts, PlanWording wording);
inline constexpr int PLAN_JSON_SCHEMA = 1;

// The verdict, without the word "Verdict:" the text puts before it.
std::string plan_verdict(const PlanFacts& facts, PlanWording wording);

// The layout verdict: the session's own words for a plan, the past tense for
// a report; empty in create mode.
std::string plan_layout_verdict(const PlanFacts& facts, PlanWording wording);

// Screen bytes (code page 437) as UTF-8, control codes as ".".
std::string screen_text(const std::string& bytes);

// Text as a JSON string: screen bytes as their UTF-8 characters, quote and
// backslash escaped.
std::string plan_json_string(const std::string& bytes);

}  // namespace tvor
