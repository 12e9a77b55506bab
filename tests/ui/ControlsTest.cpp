/*
 * Feeds simulated mouse and keyboard input to controls built from one skin string and compares the
 * notifications they send, in order, with the expected list. The fixture builds the skin for each
 * of its tests, so selection, focus and the log start fresh. Input goes through the driver to the
 * paint manager, and the notifications come back as type and sender in the shared log. The last
 * test builds a small tree of its own and checks visibility inheritance.
 */
#include "UiTestSupport.h"

#include <gtest/gtest.h>

using namespace uitest;

namespace {

constexpr const wchar_t* kSkin = LR"(<Window size="400,300"><VerticalLayout>
    <Slider name="slider" height="20" width="110" min="0" max="100" thumbsize="10,10"/>
    <Edit name="edit" height="20"/>
    <Button name="elsewhere" height="20"/>
    <List name="list" height="90">
        <ListLabelElement name="i0" text="zero" height="30"/>
        <ListLabelElement name="i1" text="one" height="30"/>
        <ListContainerElement name="i2" height="30"><Label name="i2label"/></ListContainerElement>
    </List>
    <TabLayout name="tabs" height="50"><Control name="p0"/><Control name="p1"/></TabLayout>
</VerticalLayout></Window>)";

struct ControlsFixture : ::testing::Test {
    void SetUp() override {
        Build(pm, kSkin);
        // Registered after Build, so the log holds nothing sent while the skin was being built.
        pm.AddNotifier(&log);
    }
    CPaintManagerUI pm;
    NotifyLog log;
    // Bound to pm, so it has to stay declared after it.
    testsupport::UiDriver ui{pm};
};

TEST_F(ControlsFixture, SliderDragSendsMovesThenOneValueChange) {
    auto* slider = static_cast<CSliderUI*>(pm.FindControl(L"slider"));
    RECT rc = slider->GetPos();
    // The 110 wide slider has a 10 wide thumb, leaving 100 pixels of travel for the range 0 to
    // 100. The drag starts in the middle of the thumb at value 0 and moves 50 pixels, hence 50.
    ui.Drag(POINT{rc.left + 5, rc.top + 5}, POINT{rc.left + 55, rc.top + 5});
    EXPECT_EQ((std::vector<std::wstring>{L"setfocus:slider", L"movevaluechanged:slider", L"valuechanged:slider"}), log.Types());
    EXPECT_EQ(50, slider->GetValue());
    slider->SetValue(500);   // clamped, silent
    EXPECT_EQ(100, slider->GetValue());
    EXPECT_EQ(3u, log.seen.size());
}

TEST_F(ControlsFixture, EditTypingReturnAndFocusLoss) {
    // Four edits give four textchanged entries: a, b, the backspace and c. The return key adds its
    // own entry without changing the text.
    ASSERT_TRUE(ui.TypeInto(L"edit", L"ab"));
    ui.PressKey(VK_BACK);
    ui.Type(L"c\r");
    ui.Click(L"elsewhere");
    EXPECT_EQ(L"ac", pm.FindControl(L"edit")->GetText().str());
    EXPECT_EQ((std::vector<std::wstring>{L"setfocus:edit", L"textchanged:edit", L"textchanged:edit", L"textchanged:edit",
                                         L"textchanged:edit", L"return:edit", L"killfocus:edit", L"setfocus:elsewhere",
                                         L"click:elsewhere"}),
              log.Types());
    pm.FindControl(L"edit")->SetText(L"silent");
    EXPECT_EQ(9u, log.seen.size());
}

TEST_F(ControlsFixture, ListItemsSelectByClickAndNotifyTheList) {
    auto* list = static_cast<CListUI*>(pm.FindControl(L"list"));
    ui.Click(L"i2label");   // a click inside a container item selects the item
    ASSERT_EQ(2, list->GetCurSel());
    ASSERT_FALSE(log.seen.empty());
    EXPECT_EQ(L"itemselect", log.seen.back().type);
    EXPECT_EQ(L"list", log.seen.back().sender);
    EXPECT_EQ(2, log.seen.back().wParam);
    // lParam carries the previous selection, -1 because nothing was selected before.
    EXPECT_EQ(-1, log.seen.back().lParam);
    log.seen.clear();
    // With both flags false the selection moves from row 2 to row 0 without a notification.
    list->SelectItem(0, false, false);
    EXPECT_TRUE(log.seen.empty());
    EXPECT_TRUE(static_cast<CListLabelElementUI*>(pm.FindControl(L"i0"))->IsSelected());
    EXPECT_FALSE(static_cast<CListContainerElementUI*>(pm.FindControl(L"i2"))->IsSelected());
}

TEST_F(ControlsFixture, TabLayoutShowsOnePage) {
    auto* tabs = static_cast<CTabLayoutUI*>(pm.FindControl(L"tabs"));
    EXPECT_EQ(0, tabs->GetCurSel());
    EXPECT_FALSE(pm.FindControl(L"p1")->IsVisible());
    tabs->SelectItem(1);
    EXPECT_TRUE(pm.FindControl(L"p1")->IsVisible());
    EXPECT_FALSE(pm.FindControl(L"p0")->IsVisible());
    ASSERT_EQ(1u, log.seen.size());
    EXPECT_EQ(L"tabselect", log.seen[0].type);
    EXPECT_EQ(1, log.seen[0].wParam);
    // wParam is the new page and lParam the one it replaced.
    EXPECT_EQ(0, log.seen[0].lParam);
}

TEST(Visibility, HiddenAncestorHidesWithoutTouchingTheOwnFlag) {
    CPaintManagerUI pm;
    Build(pm, LR"(<Window><VerticalLayout name="outer"><HorizontalLayout name="inner">
        <Label name="shown"/><Label name="hidden" visible="false"/></HorizontalLayout></VerticalLayout></Window>)");
    auto* outer = pm.FindControl(L"outer");
    outer->SetVisible(false);
    EXPECT_FALSE(pm.FindControl(L"shown")->IsVisible());
    EXPECT_TRUE(pm.FindControl(L"shown")->IsOwnVisible());
    outer->SetVisible(true);
    EXPECT_TRUE(pm.FindControl(L"shown")->IsVisible());
    EXPECT_FALSE(pm.FindControl(L"hidden")->IsVisible());
}

} // namespace
