/*
 * Parses XML text with libxml2 and copies the result into a plain tree that can be searched by
 * name. ParseXml has Convert copy the strings recursively and then frees the document, so the tree
 * holds no libxml2 memory. Lookups match names as written, prefix included, and the pointers they
 * return stay valid only while the tree is unchanged.
 */
#include "xml_tree.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace formats_test {

namespace {

std::string Str(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

void Convert(xmlNode* node, XmlElement* out) {
  out->name = node->ns && node->ns->prefix ? Str(node->ns->prefix) + ":" + Str(node->name)
                                           : Str(node->name);
  out->nsUri = node->ns ? Str(node->ns->href) : "";
  for (xmlNs* ns = node->nsDef; ns; ns = ns->next) out->nsDecls.emplace_back(Str(ns->prefix), Str(ns->href));
  for (xmlAttr* a = node->properties; a; a = a->next) {
    // Entities are substituted in the value; libxml2 allocates the string, so it is copied before
    // xmlFree, and null becomes "".
    xmlChar* v = xmlNodeListGetString(node->doc, a->children, 1);
    std::string name = a->ns && a->ns->prefix ? Str(a->ns->prefix) + ":" + Str(a->name) : Str(a->name);
    out->attrs.emplace_back(name, Str(v));
    xmlFree(v);
  }
  for (xmlNode* c = node->children; c; c = c->next) {
    // Text, comments and processing instructions are dropped here.
    if (c->type != XML_ELEMENT_NODE) continue;
    out->children.emplace_back();
    // The reference stays valid because the recursion grows only the new child's own vectors.
    Convert(c, &out->children.back());
  }
}

void Collect(const XmlElement& e, const std::string& name, std::vector<const XmlElement*>& out) {
  for (const XmlElement& c : e.children) {
    // Adding a match before descending gives document order: for a nested b inside b, the outer
    // comes first.
    if (c.name == name) out.push_back(&c);
    Collect(c, name, out);
  }
}

}  // namespace

bool XmlElement::Has(const std::string& attr) const {
  for (const auto& [k, v] : attrs)
    if (k == attr) return true;
  return false;
}

// An empty value also gives "", so only Has tells it from a missing attribute.
std::string XmlElement::Attr(const std::string& attr) const {
  for (const auto& [k, v] : attrs)
    if (k == attr) return v;
  return "";
}

std::vector<std::string> XmlElement::AttrNames() const {
  std::vector<std::string> names;
  for (const auto& kv : attrs) names.push_back(kv.first);
  return names;
}

std::vector<const XmlElement*> XmlElement::Children(const std::string& n) const {
  std::vector<const XmlElement*> out;
  for (const XmlElement& c : children)
    if (c.name == n) out.push_back(&c);
  return out;
}

const XmlElement* XmlElement::Child(const std::string& n) const {
  for (const XmlElement& c : children)
    if (c.name == n) return &c;
  return nullptr;
}

std::vector<const XmlElement*> XmlElement::FindAll(const std::string& n) const {
  std::vector<const XmlElement*> out;
  Collect(*this, n, out);
  return out;
}

bool ParseXml(const std::string& text, XmlElement* root, std::string* error) {
  xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "model.xml", nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) {
    const xmlError* e = xmlGetLastError();
    if (error) *error = e && e->message ? e->message : "unknown parse error";
    return false;
  }
  *root = XmlElement();
  Convert(xmlDocGetRootElement(doc), root);
  xmlFreeDoc(doc);
  return true;
}

}  // namespace formats_test
