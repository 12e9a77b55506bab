/*
 * Parses XML with pugixml and hands out its elements as light node handles, turning names and
 * values into wide strings on the way out and lookup names into UTF-8 on the way in. Text and
 * files both go through LoadFromUtf8, which sets the document and the error message together. A
 * node only points into the tree held by m_doc, so it must not be used after Release or another
 * load.
 */
#include "ui/Markup.h"

#include "platform/Files.h"

namespace ui {
std::wstring Utf8ToWideXml(const char* s) { return pugi::as_wide(s ? s : ""); }
std::string WideToUtf8Xml(const std::wstring& s) { return pugi::as_utf8(s); }
std::string NativePath(const std::wstring& path) {
    std::wstring p = path;
    for (auto& c : p) {
        if (c == L'\\') c = L'/';
    }
    return pugi::as_utf8(p);
}
bool ReadFileBytes(const std::wstring& path, std::string& out) {
    return platform::ReadWholeFile(platform::fs::path(NativePath(path)), out);
}
} // namespace ui

CDuiString CMarkupNode::GetName() const { return ui::Utf8ToWideXml(m_node.name()); }
CDuiString CMarkupNode::GetValue() const { return ui::Utf8ToWideXml(m_node.child_value()); }
bool CMarkupNode::HasChildren() const { return static_cast<bool>(m_node.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; })); }
CMarkupNode CMarkupNode::GetChild() const {
    return CMarkupNode(m_node.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; }));
}
CMarkupNode CMarkupNode::GetChild(LPCTSTR name) const { return CMarkupNode(m_node.child(ui::WideToUtf8Xml(name ? name : L"").c_str())); }
CMarkupNode CMarkupNode::GetSibling() const {
    // Text between elements is a node of its own in pugixml, so siblings are passed over until an
    // element turns up.
    for (pugi::xml_node n = m_node.next_sibling(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_element) return CMarkupNode(n);
    }
    return CMarkupNode();
}
CMarkupNode CMarkupNode::GetParent() const { return CMarkupNode(m_node.parent()); }
bool CMarkupNode::HasAttributes() const { return static_cast<bool>(m_node.first_attribute()); }
bool CMarkupNode::HasAttribute(LPCTSTR name) const { return static_cast<bool>(m_node.attribute(ui::WideToUtf8Xml(name ? name : L"").c_str())); }
int CMarkupNode::GetAttributeCount() const {
    int n = 0;
    for (auto a = m_node.first_attribute(); a; a = a.next_attribute()) ++n;
    return n;
}
CDuiString CMarkupNode::GetAttributeName(int index) const {
    int i = 0;
    for (auto a = m_node.first_attribute(); a; a = a.next_attribute(), ++i) {
        if (i == index) return ui::Utf8ToWideXml(a.name());
    }
    return CDuiString();
}
CDuiString CMarkupNode::GetAttributeValue(int index) const {
    int i = 0;
    // Counts from 0 along the list; an index below 0 or past the end gives an empty string, just
    // like an attribute with an empty value.
    for (auto a = m_node.first_attribute(); a; a = a.next_attribute(), ++i) {
        if (i == index) return ui::Utf8ToWideXml(a.value());
    }
    return CDuiString();
}
CDuiString CMarkupNode::GetAttributeValue(LPCTSTR name) const {
    // An unknown name yields pugixml's empty attribute, whose value is "", so a missing and an
    // empty attribute read alike here; HasAttribute tells them apart.
    return ui::Utf8ToWideXml(m_node.attribute(ui::WideToUtf8Xml(name ? name : L"").c_str()).value());
}

bool CMarkup::Load(LPCTSTR xml) { return LoadFromUtf8(ui::WideToUtf8Xml(xml ? xml : L"")); }

bool CMarkup::LoadFromUtf8(const std::string& xml) {
    auto doc = std::make_shared<pugi::xml_document>();
    pugi::xml_parse_result r = doc->load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_auto);
    if (!r) {
        // A failed parse drops the earlier document too, so GetRoot does not show old content
        // beside a new error.
        m_doc.reset();
        m_error = ui::Utf8ToWideXml(r.description());
        return false;
    }
    m_doc = std::move(doc);
    m_error.Empty();
    return true;
}

bool CMarkup::LoadFromFile(LPCTSTR path) {
    std::string data;
    if (!ui::ReadFileBytes(path ? path : L"", data)) {
        m_doc.reset();
        m_error = L"cannot open file";
        return false;
    }
    return LoadFromUtf8(data);
}

void CMarkup::Release() { m_doc.reset(); }
bool CMarkup::IsValid() const { return m_doc != nullptr; }
CMarkupNode CMarkup::GetRoot() const {
    if (!m_doc) return CMarkupNode();
    return CMarkupNode(m_doc->document_element());
}
CDuiString CMarkup::GetLastErrorMessage() const { return m_error; }
