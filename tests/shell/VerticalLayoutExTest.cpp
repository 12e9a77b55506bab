/*
 * Tests a row control that lays its children over one another in one inner rectangle and acts as a
 * selectable option. The fixture builds a small window from XML, with a factory supplying the
 * row's class and a recorder collecting notifications. The tests then check positions, inherited
 * state and selection on that tree.
 */
#include "shell/VerticalLayoutExUI.h"

#include "support/UiDriver.h"

#include <gtest/gtest.h>

namespace {

struct RowFactory : IDialogBuilderCallback {
    CControlUI* CreateControl(LPCTSTR tag) override {
        // Compares the text, not the pointers. A null result means that this factory does not know
        // the tag.
        return std::wstring_view(tag) == L"VerticalLayoutEx" ? new CVerticalLayoutExUI : nullptr;
    }
};

struct Recorder : INotifyUI {
    void Notify(TNotifyUI& msg) override {
        // Focus changes are left out so that a test can compare the whole list with just the click
        // and selection events.
        if (msg.sType == L"setfocus" || msg.sType == L"killfocus") return;
        seen.push_back(msg.sType.str() + L":" + msg.pSender->GetName().str());
    }
    std::vector<std::wstring> seen;
};

struct RowFixture : ::testing::Test {
    void SetUp() override {
        CDialogBuilder builder;
        CControlUI* root = builder.Create(LR"(<Window size="300,200"><Container>
            <VerticalLayoutEx name="row" group="rows" float="true" pos="10,10,110,60" inset="5,5,5,5" vscrollbar="true">
                <Label name="first"/>
                <Label name="second" maxwidth="40"/>
                <Label name="hiddenchild" visible="false"/>
                <Control name="floater" float="true" pos="10,10,20,20"/>
            </VerticalLayoutEx>
            <Option name="other" group="rows" selected="true" float="true" pos="150,10,200,60"/>
        </Container></Window>)", nullptr, &factory, &pm);
        ASSERT_NE(nullptr, root);
        pm.AttachDialog(root);
        pm.AddNotifier(&log);
        // The row is looked up by name and asked for its own interface; the pointer refers into
        // the window's control tree and is not deleted here.
        row = static_cast<CVerticalLayoutExUI*>(pm.FindControl(L"row")->GetInterface(L"CVerticalLayoutExUI"));
        ASSERT_NE(nullptr, row);
    }
    std::wstring Pos(const wchar_t* name) {
        RECT r = pm.FindControl(name)->GetPos();
        return std::to_wstring(r.left) + L"," + std::to_wstring(r.top) + L"," + std::to_wstring(r.right) + L"," +
               std::to_wstring(r.bottom);
    }
    RowFactory factory;
    CPaintManagerUI pm;
    Recorder log;
    CVerticalLayoutExUI* row = nullptr;
};

TEST_F(RowFixture, ChildrenShareTheInnerRectangle) {
    // The row spans 10,10 to 110,60, and an inset of 5 on each side leaves 15,15 to 105,55.
    EXPECT_EQ(L"15,15,105,55", Pos(L"first"));
    EXPECT_EQ(L"15,15,55,55", Pos(L"second"));   // same corner, clamped to its maximum
    // Its offset counts from the row's outer corner, not the inset one: 10 + 10 = 20.
    EXPECT_EQ(L"20,20,30,30", Pos(L"floater"));   // placed inside the row, not stacked
    // No scroll bar exists although the XML asks for one with vscrollbar.
    EXPECT_EQ(nullptr, row->GetVerticalScrollBar());
    EXPECT_EQ(L"ContainerUI", std::wstring(row->GetClass()));
    // The hidden and the floating child count too.
    EXPECT_EQ(4, row->GetCount());
    EXPECT_EQ(pm.FindControl(L"second"), pm.FindSubControlByName(row, L"second"));

    row->Move(SIZE{100, 0});
    EXPECT_EQ(L"115,15,205,55", Pos(L"first"));   // the parts travel with the row
}

TEST_F(RowFixture, ChildrenFollowTheRowsVisibilityAndEnabledState) {
    row->SetVisible(false);
    for (const wchar_t* n : {L"first", L"second", L"floater"}) EXPECT_FALSE(pm.FindControl(n)->IsVisible()) << n;
    row->SetVisible(true);
    EXPECT_TRUE(pm.FindControl(L"first")->IsVisible());
    EXPECT_FALSE(pm.FindControl(L"hiddenchild")->IsVisible());   // hidden by itself, stays hidden

    row->SetEnabled(false);
    // Unlike in the visibility check above, hiddenchild can be listed here: being hidden does not
    // keep it from following the enabled state.
    for (const wchar_t* n : {L"first", L"second", L"hiddenchild", L"floater"}) EXPECT_FALSE(pm.FindControl(n)->IsEnabled()) << n;
    row->SetEnabled(true);
    EXPECT_TRUE(pm.FindControl(L"floater")->IsEnabled());
}

TEST_F(RowFixture, ClickOnAPartSelectsTheRowAsAnOption) {
    EXPECT_EQ(pm.FindControl(L"floater"), pm.FindControl(POINT{25, 25}));   // children are hit first
    testsupport::UiDriver(pm).Click(L"first");
    // Both events carry the row's name, although the click landed on its label.
    EXPECT_EQ((std::vector<std::wstring>{L"click:row", L"selectchanged:row"}), log.seen);
    EXPECT_TRUE(row->IsSelected());
    // This option began selected; sharing the group "rows", it gives way to the row.
    EXPECT_FALSE(static_cast<COptionUI*>(pm.FindControl(L"other"))->IsSelected());
}

} // namespace
