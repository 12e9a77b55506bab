/*
 * Builds control trees from skin XML, given as a string or read from the resource path, and checks
 * the result through the paint manager. The cases cover unknown tags, includes that would not end,
 * very large skins, lookup by name and by point, layout arithmetic and language texts. The
 * resource path and the text query interface are process-wide, so tests that change them put them
 * back for the tests that follow. Most tests follow one path: build the tree, attach it to a paint
 * manager, then find controls by name and compare their state.
 */
#include "UiTestSupport.h"

#include "platform/Diagnostics.h"
#include "support/TestHarness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace uitest;

namespace {

// Notes each attribute as "name=value" before passing it on to the base class, so the control
// still gets its name and can be found by it. The log belongs to the caller and must outlive every
// SetAttribute call.
class RecordingControl : public CControlUI {
public:
    explicit RecordingControl(std::vector<std::wstring>* log) : log_(log) {}
    void SetAttribute(LPCTSTR name, LPCTSTR value) override {
        log_->push_back(std::wstring(name) + L"=" + value);
        CControlUI::SetAttribute(name, value);
    }
private:
    std::vector<std::wstring>* log_;
};

struct Callback : IDialogBuilderCallback {
    CControlUI* CreateControl(LPCTSTR tag) override {
        asked.push_back(tag);
        // Returning nullptr tells the builder that the callback does not know the tag either,
        // which is how Mystery ends up dropped.
        return std::wstring_view(tag) == L"Special" ? new RecordingControl(&attrs) : nullptr;
    }
    std::vector<std::wstring> asked;
    std::vector<std::wstring> attrs;
};

TEST(DialogBuilder, UnknownTagsGoToTheCallbackAndAttributesArriveInDocumentOrder) {
    CPaintManagerUI pm;
    Callback cb;
    ASSERT_NE(nullptr, Build(pm, LR"(<?xml version="1.0" encoding="utf-8"?>
<Window size="300,200" caption="0,0,0,30">
  <Font id="2" name="Sans" size="14" default="true"/>
  <Default name="Special" value="first=&quot;d&quot;"/>
  <VerticalLayout name="root">
    <Special name="s" zeta="1" alpha="2" Mixed="3"/>
    <Mystery name="lost"><Button name="inner"/></Mystery>
    <Button name="known" text="OK"/>
  </VerticalLayout>
</Window>)", &cb));

    // Built-in tags such as Label's siblings VerticalLayout and Button are not asked for; just the
    // two unknown ones are.
    EXPECT_EQ((std::vector<std::wstring>{L"Special", L"Mystery"}), cb.asked);
    // The value from the Default element comes first, so an attribute on the element itself can
    // still override it. The rest keep the order of the document, neither sorted nor changed in
    // case.
    EXPECT_EQ((std::vector<std::wstring>{L"first=d", L"name=s", L"zeta=1", L"alpha=2", L"Mixed=3"}), cb.attrs);
    EXPECT_NE(nullptr, pm.FindControl(L"s"));
    // An element nobody can create is dropped with everything inside it.
    EXPECT_EQ(nullptr, pm.FindControl(L"lost"));
    EXPECT_EQ(nullptr, pm.FindControl(L"inner"));
    EXPECT_EQ(L"OK", pm.FindControl(L"known")->GetText().str());

    EXPECT_EQ(300, pm.GetInitSize().cx);
    EXPECT_EQ(30, pm.GetCaptionRect().bottom);
    EXPECT_EQ(L"Sans", pm.GetFontInfo(2)->sFontName.str());
    EXPECT_EQ(2, pm.GetDefaultFontIndex());
}

TEST(DialogBuilder, SkinFilesAreReadFromTheResourcePath) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "skin" / "Small.xml",
                           R"(<Window size="10,10"><HorizontalLayout><Label name="hello" text="日本"/></HorizontalLayout></Window>)");
    // The resource path is static, shared by all paint managers, so the old value is kept to be
    // restored at the end.
    const CDuiString old = CPaintManagerUI::GetResourcePath();
    CPaintManagerUI::SetResourcePath((dir.Path() / "skin").wstring().c_str());

    CPaintManagerUI pm;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(L"Small.xml", nullptr, nullptr, &pm);
    ASSERT_NE(nullptr, root);
    pm.AttachDialog(root);
    EXPECT_EQ(L"日本", pm.FindControl(L"hello")->GetText().str());

    CDialogBuilder missing;
    EXPECT_EQ(nullptr, missing.Create(L"Nope.xml", nullptr, nullptr, &pm));
    CDialogBuilder broken;
    // Here the markup itself is passed instead of a file name; the Label is not closed before
    // Window ends, so no tree comes back.
    EXPECT_EQ(nullptr, broken.Create(L"<Window><Label></Window>", nullptr, nullptr, &pm));
    // A FIFO in place of a skin file fails at once instead of waiting for a writer.
    ASSERT_EQ(mkfifo((dir / "skin" / "Fifo.xml").c_str(), 0600), 0);
    CDialogBuilder fifo;
    EXPECT_EQ(nullptr, fifo.Create(L"Fifo.xml", nullptr, nullptr, &pm));
    CPaintManagerUI::SetResourcePath(old);
}

// Skin files in a folder of their own, made the resource path for the test.
class SkinFolder {
public:
    SkinFolder() : old_(CPaintManagerUI::GetResourcePath()) {
        CPaintManagerUI::SetResourcePath((dir_.Path() / "skin").wstring().c_str());
    }
    // Runs before the members are destroyed, so the path is put back while the temp folder still
    // exists, and also when a failed ASSERT leaves the test early.
    ~SkinFolder() { CPaintManagerUI::SetResourcePath(old_); }
    void Write(const char* name, const std::string& xml) const { testsupport::WriteFile(dir_ / "skin" / name, xml); }
private:
    testsupport::TempDir dir_;
    CDuiString old_;
};

// Counts controls by using the search as a tree walk: the callback returns nullptr even on a
// match, because returning the control would end the search at the first one. The lambda captures
// nothing so that it converts to a plain function pointer; its state travels through the void
// pointer.
int CountNamed(CPaintManagerUI& pm, const wchar_t* name) {
    struct Search { const wchar_t* name; int n; } search{name, 0};
    pm.GetRoot()->FindControl(
        [](CControlUI* c, void* data) -> CControlUI* {
            auto* s = static_cast<Search*>(data);
            if (c->GetName() == s->name) ++s->n;
            return nullptr;
        },
        &search, UIFIND_ALL);
    return search.n;
}

TEST(DialogBuilder, IncludeCyclesAndRunawayIncludesEnd) {
    SkinFolder skin;
    // Has to exist before the first Create, since the messages checked at the end are collected
    // over all four cases.
    platform::DiagnosticsCapture diagnostics;
    // A file that includes itself twice, and two files that include each other.
    skin.Write("Self.xml", R"(<Window><VerticalLayout name="root"><Label name="self"/>
        <Include source="Self.xml"/><Include source="Self.xml"/></VerticalLayout></Window>)");
    skin.Write("A.xml", R"(<Window><VerticalLayout name="root"><Label name="a"/><Include source="B.xml"/></VerticalLayout></Window>)");
    skin.Write("B.xml", R"(<VerticalLayout><Label name="b"/><Include source="A.xml"/></VerticalLayout>)");
    // Twelve files each including the next: only the first levels are built.
    for (int i = 0; i < 12; ++i) {
        skin.Write(("Chain" + std::to_string(i) + ".xml").c_str(),
                   "<VerticalLayout><Label name=\"chain\"/><Include source=\"Chain" + std::to_string(i + 1) + ".xml\"/></VerticalLayout>");
    }
    skin.Write("Chain.xml", R"(<Window><VerticalLayout name="root"><Include source="Chain0.xml"/></VerticalLayout></Window>)");
    // No cycle, but every level includes the next ten times: the count limit ends it.
    for (int i = 0; i < 6; ++i) {
        // Without a limit, six levels of ten includes would build 1 + 10 + 100 + 1,000 + 10,000 +
        // 100,000 = 111,111 labels.
        std::string body = "<VerticalLayout><Label name=\"fan\"/>";
        for (int k = 0; k < 10; ++k) body += "<Include source=\"Fan" + std::to_string(i + 1) + ".xml\"/>";
        skin.Write(("Fan" + std::to_string(i) + ".xml").c_str(), body + "</VerticalLayout>");
    }
    skin.Write("Fan.xml", R"(<Window><VerticalLayout name="root"><Include source="Fan0.xml"/></VerticalLayout></Window>)");

    // atLeast shows that the allowed part of the skin is still built, atMost that the expansion
    // stopped. For A.xml the label of B.xml is counted: A includes B, and B's include of A is
    // refused, so it appears once. The chain and fan cases give a range, so they do not pin the
    // exact limit.
    struct Case { const wchar_t* file; const wchar_t* label; int atLeast; int atMost; };
    const Case cases[] = {
        {L"Self.xml", L"self", 1, 1},
        {L"A.xml", L"b", 1, 1},
        {L"Chain.xml", L"chain", 7, 8},
        {L"Fan.xml", L"fan", 100, 1001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::wstring(c.file));
        CPaintManagerUI pm;
        CDialogBuilder builder;
        CControlUI* root = builder.Create(c.file, nullptr, nullptr, &pm);
        // A refused include drops just that include; the skin around it still yields a root.
        ASSERT_NE(nullptr, root);
        pm.AttachDialog(root);
        const int n = CountNamed(pm, c.label);
        EXPECT_GE(n, c.atLeast);
        EXPECT_LE(n, c.atMost);
    }
    EXPECT_TRUE(diagnostics.Contains("includes itself"));
    EXPECT_TRUE(diagnostics.Contains("too many includes"));
}

TEST(DialogBuilder, ManyAttributesAndManySiblingsAreAllBuiltInOrder) {
    // One element with 100,000 attributes: every one reaches the control, in order.
    std::wstring xml = L"<Window><VerticalLayout name=\"root\"><Label name=\"wide\"";
    for (int i = 0; i < 100000; ++i) xml += L" a" + std::to_wstring(i) + L"=\"" + std::to_wstring(i) + L"\"";
    xml += L" text=\"last\"/>";
    // 300,000 siblings in a list and in a layout.
    xml += L"<List name=\"list\">";
    for (int i = 0; i < 150000; ++i) xml += L"<ListLabelElement/>";
    xml += L"</List><HorizontalLayout name=\"row\">";
    for (int i = 0; i < 150000; ++i) xml += L"<Control/>";
    xml += L"</HorizontalLayout></VerticalLayout></Window>";

    CPaintManagerUI pm;
    ASSERT_NE(nullptr, Build(pm, xml.c_str()));
    CControlUI* wide = pm.FindControl(L"wide");
    ASSERT_NE(nullptr, wide);
    EXPECT_EQ(L"last", wide->GetText().str());
    // A name the control has no meaning for can still be read back, which shows that the last of
    // the 100,000 arrived with its own value.
    EXPECT_EQ(L"99999", wide->GetAttribute(L"a99999").str());
    auto* list = static_cast<CListUI*>(pm.FindControl(L"list"));
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(150000, list->GetCount());
    // GetInterface returns an untyped pointer, so the cast must name the very interface that was
    // asked for, not the control's class.
    auto* lastItem = static_cast<IListItemUI*>(list->GetItemAt(149999)->GetInterface(L"ListItem"));
    ASSERT_NE(nullptr, lastItem);
    // The index is zero-based, so the last of 150,000 rows reports 149,999.
    EXPECT_EQ(149999, lastItem->GetIndex());
    EXPECT_EQ(150000, static_cast<CContainerUI*>(pm.FindControl(L"row"))->GetCount());
}

TEST(PaintManager, FindByNameTakesTheFirstInTreeOrder) {
    CPaintManagerUI pm;
    Build(pm, LR"(<Window><VerticalLayout name="root">
        <HorizontalLayout name="row"><Label name="dup" text="nested"/><Label name="row" text="child"/></HorizontalLayout>
        <Label name="dup" text="later"/>
        <HorizontalLayout name="other"><Label name="dup" text="inside other"/></HorizontalLayout>
    </VerticalLayout></Window>)");
    // The search goes down into the first row before it reaches the next sibling, so the nested
    // label wins over the "later" one that sits higher in the tree.
    EXPECT_EQ(L"nested", pm.FindControl(L"dup")->GetText().str());
    // The layout and its child label are both named "row"; a parent comes before its children.
    EXPECT_EQ(L"HorizontalLayoutUI", std::wstring(pm.FindControl(L"row")->GetClass()));
    EXPECT_EQ(L"inside other", pm.FindSubControlByName(pm.FindControl(L"other"), L"dup")->GetText().str());
    // Inside a container, not the container itself.
    EXPECT_EQ(L"child", pm.FindSubControlByName(pm.FindControl(L"row"), L"row")->GetText().str());
    EXPECT_EQ(nullptr, pm.FindControl(L"absent"));
}

TEST(PaintManager, FindByPointTakesTheTopmostVisibleControl) {
    CPaintManagerUI pm;
    Build(pm, LR"(<Window size="200,100"><Container name="root">
        <Button name="under" float="true" pos="0,0,100,100"/>
        <Button name="over" float="true" pos="50,0,150,100"/>
        <HorizontalLayout name="box" float="true" pos="150,0,200,50"><Label name="deaf" mouse="false"/></HorizontalLayout>
        <Button name="ghost" float="true" pos="0,0,200,100" visible="false"/>
    </Container></Window>)");
    struct Case { POINT pt; const wchar_t* expected; };
    // At x 75 both buttons overlap (0 to 100 and 50 to 150) and the later sibling is on top. At
    // 175,25 the label ignores the mouse, so its parent box is found; at 175,75 the point is below
    // the box, which ends at 50, and falls to the root. The hidden ghost covers the whole window
    // yet is not found, and x 250 lies outside the 200 wide window.
    const Case cases[] = {
        {{25, 50}, L"under"}, {{75, 50}, L"over"}, {{175, 25}, L"box"}, {{175, 75}, L"root"}, {{250, 50}, nullptr},
    };
    for (const auto& c : cases) {
        CControlUI* found = pm.FindControl(c.pt);
        SCOPED_TRACE(c.pt.x);
        if (!c.expected) {
            EXPECT_EQ(nullptr, found);
        } else {
            ASSERT_NE(nullptr, found);
            EXPECT_EQ(c.expected, found->GetName().str());
        }
    }
}

TEST(Layout, StacksFixedSizesAndSharesTheRest) {
    CPaintManagerUI pm;
    Build(pm, LR"(<Window size="100,300"><VerticalLayout inset="0,10,0,0">
        <Control name="top" height="50"/>
        <HorizontalLayout name="middle" childpadding="10">
            <Control name="left" width="30"/><Control name="right"/>
        </HorizontalLayout>
        <Control name="bottom" height="100"/>
        <Control name="floating" float="true" pos="10,20,30,40"/>
    </VerticalLayout></Window>)");
    auto pos = [&](const wchar_t* n) { return pm.FindControl(n)->GetPos(); };
    // The inset of 10 moves the first control down, so it spans 10 to 60.
    EXPECT_EQ(60, pos(L"top").bottom);
    EXPECT_EQ(60, pos(L"middle").top);
    // The middle row has no height and takes what is left: 300 - 10 - 50 - 100 = 140, from 60 to
    // 200. The floating control takes no share.
    EXPECT_EQ(200, pos(L"middle").bottom);
    // The left control's width of 30 plus the childpadding of 10.
    EXPECT_EQ(40, pos(L"right").left);
    EXPECT_EQ(100, pos(L"right").right);
    EXPECT_EQ(300, pos(L"bottom").bottom);
    RECT f = pos(L"floating");
    EXPECT_EQ((std::vector<long>{10, 20, 30, 40}), (std::vector<long>{f.left, f.top, f.right, f.bottom}));
}

} // namespace

// Menus and list rows are built after the language was loaded.
TEST(DialogBuilder, MarkedControlsTakeTheLanguageTextWhenBuilt) {
    struct Texts : IQueryControlText {
        LPCTSTR QueryControlText(LPCTSTR name) override {
            // nullptr means there is no text for this name, and the control keeps the one from the
            // skin.
            return std::wstring_view(name) == L"marked" ? L"Übersetzt" : nullptr;
        }
    } texts;
    CResourceManager::GetInstance()->SetTextQueryInterface(&texts);
    CPaintManagerUI pm;
    CControlUI* root = Build(pm, LR"(<Window><VerticalLayout>
  <Label name="marked" text="Skin" resourcetext="true"/>
  <Label name="unknown" text="Kept" resourcetext="true"/>
  <Label name="plain" text="Plain"/>
</VerticalLayout></Window>)");
    // Reset before the first ASSERT, which could leave the test early: texts is a local object,
    // and the singleton must not keep a pointer to it.
    CResourceManager::GetInstance()->ResetTextQueryInterface(&texts);
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(pm.FindControl(L"marked")->GetText(), L"Übersetzt");
    EXPECT_EQ(pm.FindControl(L"marked")->GetSkinText(), L"Skin");   // a later reload without a text puts it back
    EXPECT_EQ(pm.FindControl(L"unknown")->GetText(), L"Kept");
    EXPECT_EQ(pm.FindControl(L"plain")->GetText(), L"Plain");
}
