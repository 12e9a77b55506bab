#pragma once
// A small XML document for skins and item templates (pugixml underneath).
#include "ui/UiDefs.h"

#include <memory>
#include <pugixml.hpp>

class CMarkupNode {
public:
    CMarkupNode() = default;
    explicit CMarkupNode(pugi::xml_node node) : m_node(node) {}
    bool IsValid() const { return static_cast<bool>(m_node); }
    CDuiString GetName() const;
    CDuiString GetValue() const;   // the element's text
    bool HasChildren() const;
    CMarkupNode GetChild() const;                 // first element child
    CMarkupNode GetChild(LPCTSTR name) const;
    CMarkupNode GetSibling() const;               // next element sibling
    CMarkupNode GetParent() const;
    bool HasAttributes() const;
    bool HasAttribute(LPCTSTR name) const;
    int GetAttributeCount() const;
    CDuiString GetAttributeName(int index) const;
    CDuiString GetAttributeValue(int index) const;
    CDuiString GetAttributeValue(LPCTSTR name) const;
    pugi::xml_node Raw() const { return m_node; }
private:
    pugi::xml_node m_node;
};

class CMarkup {
public:
    CMarkup() = default;
    bool Load(LPCTSTR xml);
    bool LoadFromUtf8(const std::string& xml);
    // A path as the program writes it ('\' or '/'); relative paths are as given.
    bool LoadFromFile(LPCTSTR path);
    void Release();
    bool IsValid() const;
    CMarkupNode GetRoot() const;
    CDuiString GetLastErrorMessage() const;
private:
    std::shared_ptr<pugi::xml_document> m_doc;
    CDuiString m_error;
};

namespace ui {
std::wstring Utf8ToWideXml(const char* s);
std::string WideToUtf8Xml(const std::wstring& s);
// '\' becomes '/', so the program's Windows-style paths open on this system.
std::string NativePath(const std::wstring& path);
bool ReadFileBytes(const std::wstring& path, std::string& out);   // regular files only
} // namespace ui
