#include "UiTestSupport.h"

#include "support/TestHarness.h"

#include <gtest/gtest.h>

using namespace uitest;

namespace {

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

    EXPECT_EQ((std::vector<std::wstring>{L"Special", L"Mystery"}), cb.asked);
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
    EXPECT_EQ(nullptr, broken.Create(L"<Window><Label></Window>", nullptr, nullptr, &pm));
    CPaintManagerUI::SetResourcePath(old);
}

TEST(PaintManager, FindByNameTakesTheFirstInTreeOrder) {
    CPaintManagerUI pm;
    Build(pm, LR"(<Window><VerticalLayout name="root">
        <HorizontalLayout name="row"><Label name="dup" text="nested"/><Label name="row" text="child"/></HorizontalLayout>
        <Label name="dup" text="later"/>
        <HorizontalLayout name="other"><Label name="dup" text="inside other"/></HorizontalLayout>
    </VerticalLayout></Window>)");
    EXPECT_EQ(L"nested", pm.FindControl(L"dup")->GetText().str());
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
    EXPECT_EQ(60, pos(L"top").bottom);
    EXPECT_EQ(60, pos(L"middle").top);
    EXPECT_EQ(200, pos(L"middle").bottom);
    EXPECT_EQ(40, pos(L"right").left);
    EXPECT_EQ(100, pos(L"right").right);
    EXPECT_EQ(300, pos(L"bottom").bottom);
    RECT f = pos(L"floating");
    EXPECT_EQ((std::vector<long>{10, 20, 30, 40}), (std::vector<long>{f.left, f.top, f.right, f.bottom}));
}

} // namespace
