// Lenient readers for document values. Every read of a document field goes through
// these: they never throw and fall back to the caller's default.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace vexamanifold {

using json = nlohmann::json;

// The shared null value that the readers hand out for anything missing.
const json& NullJson();

// The member `key` when `v` is an object that has it, else a shared null value.
const json& Jobj(const json& v, const char* key);
const json& Jobj(const json& v, const std::string& key);

// Numbers may arrive as strings ("12.5", "=12.5", " 7mm"). A value that would read as
// infinite or NaN gives the default, so such numbers never reach the geometry.
double Jd(const json& v, double def);
// Integers: numbers are truncated toward zero and saturated to the int range; strings
// give their base-10 prefix (no "=" is dropped). Booleans give the default.
int Ji(const json& v, int def);
bool Jb(const json& v, bool def);
std::string Js(const json& v, const std::string& def);
std::string Js(const json& obj, const char* key, const std::string& def);

// First element of the document's `objects` whose `vid` is a non-empty string equal
// to `vid`; the shared null value when there is none.
const json& FindObject(const json& doc, const std::string& vid);

}  // namespace vexamanifold
