#pragma once
// Builds control trees from skin XML. A file name is looked up under the current
// resource path (the skin folder); text that starts with '<' is taken as XML.
// Tags the layer does not know go to the callback; attributes reach
// SetAttribute(name, value) in document order, after the skin's Default list
// for that tag.
#include "ui/Markup.h"

#include <string>
#include <vector>

class CDialogBuilder {
public:
    CControlUI* Create(LPCTSTR xml, LPCTSTR type = nullptr, IDialogBuilderCallback* callback = nullptr,
                       CPaintManagerUI* manager = nullptr, CControlUI* parent = nullptr);
    // Builds again from the markup loaded by the last Create.
    CControlUI* Create(IDialogBuilderCallback* callback = nullptr, CPaintManagerUI* manager = nullptr,
                       CControlUI* parent = nullptr);
    CMarkup* GetMarkup() { return &m_xml; }
    CDuiString GetLastErrorMessage() const { return m_error; }

    // The full path of a skin file name under the resource path.
    static CDuiString SkinFilePath(LPCTSTR fileName);
    // A control for a known tag, or null.
    static CControlUI* CreateBuiltin(const std::wstring& tag);

private:
    CControlUI* Parse(CMarkupNode parentNode, CControlUI* parent, CPaintManagerUI* manager, int depth);
    // <Include source="..."/>: a file already being built (a cycle) or past the
    // include limits is skipped.
    CControlUI* ParseInclude(const CDuiString& source, CControlUI* parent, CPaintManagerUI* manager, int depth);
    void ApplyWindowElement(CMarkupNode node, CPaintManagerUI* manager);

    CMarkup m_xml;
    IDialogBuilderCallback* m_callback = nullptr;
    CDuiString m_error;
    std::wstring m_sourcePath;                 // the file of the last Create, if any
    std::vector<std::wstring> m_includeStack;  // files being built, outermost first
    int m_includeCount = 0;
};
