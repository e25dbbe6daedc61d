// A parsed XML document as a plain tree, so tests can count and inspect elements.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace formats_test {

struct XmlElement {
  std::string name;       // qualified, e.g. "m:colorgroup"
  std::string nsUri;      // namespace of the element
  std::vector<std::pair<std::string, std::string>> attrs;  // in document order
  std::vector<std::pair<std::string, std::string>> nsDecls;  // prefix ("" default), URI
  std::vector<XmlElement> children;

  bool Has(const std::string& attr) const;
  std::string Attr(const std::string& attr) const;  // "" when missing
  std::vector<std::string> AttrNames() const;
  std::vector<const XmlElement*> Children(const std::string& name) const;
  const XmlElement* Child(const std::string& name) const;  // first, or nullptr
  // Every element of that name below this one, in document order.
  std::vector<const XmlElement*> FindAll(const std::string& name) const;
};

// Parses text strictly; *error receives libxml2's message on failure.
bool ParseXml(const std::string& text, XmlElement* root, std::string* error);

}  // namespace formats_test
