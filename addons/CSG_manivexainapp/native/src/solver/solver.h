// Expressions and parameters of a design document: solved in place before any
// geometry is built, so the builders only ever see plain values.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace vexamanifold {

// Replaces every expression in every object's fields (except the object's own
// `vid`) by its result, as a string. Documents without an `objects` array are
// left alone. Throws std::runtime_error for values nested too deeply to walk.
void SolveAllObjects(nlohmann::json& doc);

// Returns `v` with every expression inside it solved against `doc`.
nlohmann::json SolveExpression(const nlohmann::json& doc, const nlohmann::json& v);

// Replaces every dropdown string ("|a|*b|c") held by an object member, at any
// depth, by its chosen option ("b").
void ResolveDropdowns(nlohmann::json& v);

// Writes the `partvalues` of an `includepart` object into the important
// parameters of the embedded document, ranked by `info.isimportant`.
void ApplyPartValues(nlohmann::json& embedded, const nlohmann::json& includepart,
                     const nlohmann::json& including);

// The text under which a number is stored as a solved value.
std::string NumberToJsonString(double v);

}  // namespace vexamanifold
