/*
 * Turns skin markup into a tree of controls. The first Create loads the markup from text or from a
 * file, and the second resets the include bookkeeping, applies the window element and hands a node
 * to Parse. Parse walks that node's children, creates and fills a control for each, and calls
 * itself for nested elements; an include goes through ParseInclude, which calls Parse again on
 * another file's markup. That recursion shares m_callback, m_includeStack and m_includeCount, so a
 * builder handles one build at a time.
 */
#include "ui/DialogBuilder.h"


#include "ui/ButtonUI.h"
#include "ui/ColorPaletteUI.h"
#include "ui/ContainerUI.h"
#include "ui/EditUI.h"
#include "ui/GifAnimUI.h"
#include "ui/ListUI.h"
#include "ui/PaintManagerUI.h"
#include "ui/ResourceManager.h"
#include "ui/SliderUI.h"

#include "platform/Diagnostics.h"
#include "platform/Files.h"

#include <algorithm>

namespace {
constexpr int kMaxDepth = 64;   // guards against hostile nesting
// Skins include a page or panel file a level or two deep; these bounds only
// stop files that include each other without end or multiply by fan-out.
constexpr int kMaxIncludeDepth = 8;
constexpr int kMaxIncludes = 1000;   // per build

// Attributes are walked in place: asking by index would make every element
// cost the square of its attribute count.
template <typename F>
void ForEachAttribute(CMarkupNode node, F f) {
    for (pugi::xml_attribute a = node.Raw().first_attribute(); a; a = a.next_attribute()) {
        // Both strings last only for this round of the loop, so f must copy whatever it wants to
        // keep.
        const CDuiString name = ui::Utf8ToWideXml(a.name());
        const CDuiString value = ui::Utf8ToWideXml(a.value());
        f(name, value);
    }
}

} // namespace

// A name with a leading slash or backslash is returned unchanged. Other names are appended
// straight to the resource path with no separator added: "skin/" and "main.xml" give
// "skin/main.xml". Null counts as an empty name and yields the resource path itself.
CDuiString CDialogBuilder::SkinFilePath(LPCTSTR fileName) {
    std::wstring name = fileName ? fileName : L"";
    if (!name.empty() && (name[0] == L'/' || name[0] == L'\\')) return name;
    return CPaintManagerUI::GetResourcePath().str() + name;
}

// Tags match without regard to case. The caller owns the new control; null tells Parse to try the
// callback.
CControlUI* CDialogBuilder::CreateBuiltin(const std::wstring& tag) {
    const std::wstring t = ui::ToLower(tag);
    if (t == L"control") return new CControlUI;
    if (t == L"container") return new CContainerUI;
    if (t == L"verticallayout") return new CVerticalLayoutUI;
    if (t == L"horizontallayout") return new CHorizontalLayoutUI;
    if (t == L"tablayout") return new CTabLayoutUI;
    if (t == L"animationtablayout") return new CAnimationTabLayoutUI;
    if (t == L"label") return new CLabelUI;
    if (t == L"text") return new CTextUI;
    if (t == L"button") return new CButtonUI;
    if (t == L"option") return new COptionUI;
    if (t == L"checkbox") return new CCheckBoxUI;
    if (t == L"edit") return new CEditUI;
    if (t == L"progress") return new CProgressUI;
    if (t == L"slider") return new CSliderUI;
    if (t == L"combo") return new CComboUI;
    if (t == L"list") return new CListUI;
    if (t == L"listlabelelement") return new CListLabelElementUI;
    if (t == L"listcontainerelement") return new CListContainerElementUI;
    if (t == L"treeview") return new CTreeViewUI;
    if (t == L"treenode") return new CTreeNodeUI;
    if (t == L"gifanim") return new CGifAnimUI;
    if (t == L"colorpalette") return new CColorPaletteUI;
    return nullptr;
}

CControlUI* CDialogBuilder::Create(LPCTSTR xml, LPCTSTR, IDialogBuilderCallback* callback,
                                   CPaintManagerUI* manager, CControlUI* parent) {
    std::wstring src = xml ? xml : L"";
    size_t first = src.find_first_not_of(L" \t\r\n");
    bool ok;
    // Cleared first, so that building from XML text does not leave an earlier file on the include
    // stack.
    m_sourcePath.clear();
    // Leading blanks are skipped for this test, so "  <Window>" still counts as markup. Null,
    // empty or all-blank input takes the file branch.
    if (first != std::wstring::npos && src[first] == L'<') {
        ok = m_xml.Load(src.c_str());
    } else {
        const std::wstring path = SkinFilePath(src.c_str()).str();
        ok = m_xml.LoadFromFile(path.c_str());
        std::error_code ec;
        // The canonical form makes different spellings of one file compare equal in ParseInclude:
        // "a/../main.xml" and "main.xml" get the same key when a is a plain folder. If it can't be
        // worked out, the plain path serves.
        m_sourcePath = platform::fs::weakly_canonical(platform::ToFsPath(path), ec).wstring();
        if (ec) m_sourcePath = path;
    }
    if (!ok) {
        m_error = m_xml.GetLastErrorMessage();
        return nullptr;
    }
    return Create(callback, manager, parent);
}

CControlUI* CDialogBuilder::Create(IDialogBuilderCallback* callback, CPaintManagerUI* manager, CControlUI* parent) {
    m_callback = callback;
    m_includeStack.clear();
    // The file being built is the outermost entry, so an include that leads back to it is seen as
    // a cycle.
    if (!m_sourcePath.empty()) m_includeStack.push_back(m_sourcePath);
    m_includeCount = 0;
    CMarkupNode root = m_xml.GetRoot();
    if (!root.IsValid()) return nullptr;
    if (ui::ToLower(root.GetName().str()) == L"window") {
        // Must run before Parse, which looks up the default attribute lists registered here.
        ApplyWindowElement(root, manager);
        return Parse(root, parent, manager, 0);
    }
    // A fragment: the root element is itself a control.
    CMarkupNode holder = CMarkupNode(root.Raw().parent());
    // Parse handles the children of the node it gets, so it is given the root's parent in order to
    // meet the root itself.
    return Parse(holder, parent, manager, 0);
}

void CDialogBuilder::ApplyWindowElement(CMarkupNode node, CPaintManagerUI* manager) {
    if (!manager) return;
    ForEachAttribute(node, [&](const CDuiString& name, const CDuiString& value) { manager->SetWindowAttribute(name, value); });
    for (CMarkupNode n = node.GetChild(); n.IsValid(); n = n.GetSibling()) {
        const std::wstring tag = ui::ToLower(n.GetName().str());
        if (tag == L"font") {
            int id = static_cast<int>(ui::ParseLong(n.GetAttributeValue(L"id").str()));
            // A font without a size attribute gets 12.
            int size = n.HasAttribute(L"size") ? static_cast<int>(ui::ParseLong(n.GetAttributeValue(L"size").str())) : 12;
            manager->AddFont(id, n.GetAttributeValue(L"name"), size,
                             ui::ParseBool(n.GetAttributeValue(L"bold").str()),
                             ui::ParseBool(n.GetAttributeValue(L"underline").str()),
                             ui::ParseBool(n.GetAttributeValue(L"italic").str()),
                             ui::ParseBool(n.GetAttributeValue(L"default").str()));
        } else if (tag == L"default") {
            manager->AddDefaultAttributeList(n.GetAttributeValue(L"name"), n.GetAttributeValue(L"value"));
        }
    }
}

CControlUI* CDialogBuilder::ParseInclude(const CDuiString& source, CControlUI* parent, CPaintManagerUI* manager,
                                         int depth) {
    const std::wstring path = SkinFilePath(source).str();
    std::error_code ec;
    std::wstring key = platform::fs::weakly_canonical(platform::ToFsPath(path), ec).wstring();
    if (ec) key = path;
    // The stack holds only files still being built, so the same file may be included twice side by
    // side, but not from within itself.
    if (std::find(m_includeStack.begin(), m_includeStack.end(), key) != m_includeStack.end()) {
        OutputDebugString(L"skin: " + source.str() + L" includes itself, include skipped\n");
        return nullptr;
    }
    // A top-level file takes one of the eight stack places, leaving room for seven nested
    // includes; a build from XML text has all eight.
    if (static_cast<int>(m_includeStack.size()) >= kMaxIncludeDepth || m_includeCount >= kMaxIncludes) {
        OutputDebugString(L"skin: too many includes at " + source.str() + L", include skipped\n");
        return nullptr;
    }
    // Counted before loading, so files that fail to load use up the limit too.
    ++m_includeCount;
    CMarkup included;
    if (!included.LoadFromFile(path.c_str())) return nullptr;
    CMarkupNode root = included.GetRoot();
    // With a window root, only the controls inside it are taken; its own attributes, fonts and
    // defaults are not applied to the manager.
    CMarkupNode holder = ui::ToLower(root.GetName().str()) == L"window" ? root : CMarkupNode(root.Raw().parent());
    m_includeStack.push_back(key);
    // The included controls go to the same parent as the include element's neighbours. The
    // included markup is a local that has to outlive this call, since the nodes point into it.
    CControlUI* c = Parse(holder, parent, manager, depth + 1);
    m_includeStack.pop_back();
    return c;
}

// Returns the first control built at this level, or null if there was none. With a parent,
// controls are attached to it; without one, the caller receives the root and owns it.
CControlUI* CDialogBuilder::Parse(CMarkupNode parentNode, CControlUI* parent, CPaintManagerUI* manager, int depth) {
    if (depth > kMaxDepth) return nullptr;
    CControlUI* first = nullptr;
    for (CMarkupNode node = parentNode.GetChild(); node.IsValid(); node = node.GetSibling()) {
        const std::wstring tagName = node.GetName().str();
        const std::wstring tag = ui::ToLower(tagName);
        if (tag == L"font" || tag == L"default" || tag == L"image" || tag == L"window") continue;
        if (tag == L"include") {
            CControlUI* c = ParseInclude(node.GetAttributeValue(L"source"), parent, manager, depth);
            if (!first) first = c;
            continue;
        }
        // Built-in tags win, so the callback is asked only about names CreateBuiltin does not
        // know.
        CControlUI* control = CreateBuiltin(tagName);
        if (!control && m_callback) control = m_callback->CreateControl(tagName.c_str());
        if (!control) continue;   // unknown tag: the element and its children are skipped
        if (!parent && first) {
            // One root per tree.
            delete control;
            continue;
        }

        if (manager) {
            // Defaults go in before the element's own attributes, so a value written on the
            // element overrides the default.
            CDuiString defaults = manager->GetDefaultAttributeList(tagName.c_str());
            if (!defaults.IsEmpty()) control->ApplyAttributeList(defaults);
        }
        ForEachAttribute(node, [&](const CDuiString& name, const CDuiString& value) { control->SetAttribute(name, value); });
        // Menus and list rows are built after the language was loaded: they
        // take their language text now, not only at the next reload.
        if (control->IsResourceText()) {
            // Has to follow the attributes, because the lookup uses the control's name. A null
            // answer keeps the text already set.
            if (IQueryControlText* texts = CResourceManager::GetInstance()->GetTextQueryInterface()) {
                if (LPCTSTR text = texts->QueryControlText(control->GetName())) control->SetText(text);
            }
        }
        // Children are built before this control joins its parent, so the parent receives a filled
        // subtree. Children of a control that is not a container are ignored.
        if (node.HasChildren() && control->GetInterface(L"IContainer")) {
            Parse(node, control, manager, depth + 1);
        }

        bool attached = !parent;
        if (parent) {
            auto* parentNode2 = static_cast<CTreeNodeUI*>(parent->GetInterface(L"TreeNode"));
            auto* childNode = static_cast<CTreeNodeUI*>(control->GetInterface(L"TreeNode"));
            // A tree node inside a tree node is added as a child node; other pairs, such as a node
            // directly under a tree view, use the container's Add.
            if (parentNode2 && childNode) {
                attached = parentNode2->AddChildNode(childNode);
            } else if (auto* container = static_cast<IContainerUI*>(parent->GetInterface(L"IContainer"))) {
                attached = container->Add(control);
            }
        }
        if (!attached) {
            // No parent took the control, so it is still owned here.
            delete control;
            continue;
        }
        if (!first) first = control;
    }
    return first;
}
