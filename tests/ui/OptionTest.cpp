/*
 * Exercises options and check boxes through simulated clicks and direct calls, comparing the state
 * of the controls with the notifications they send. Most cases build the same skin and attach a
 * log that ignores focus changes, which would otherwise mix with the click and selection entries.
 * The log is cleared between steps, so each expectation covers just the step before it.
 */
#include "UiTestSupport.h"

#include <gtest/gtest.h>

using namespace uitest;

namespace {

constexpr const wchar_t* kSkin = LR"(<Window size="400,100"><HorizontalLayout>
    <Option name="a" group="g" selected="true"/>
    <Option name="b" group="g"/>
    <Option name="c" group="g" selectedtextcolor="#FF112233"/>
    <Option name="lone"/>
    <CheckBox name="check"/>
</HorizontalLayout></Window>)";

COptionUI* Opt(CPaintManagerUI& pm, const wchar_t* name) { return static_cast<COptionUI*>(pm.FindControl(name)); }

TEST(OptionGroup, SelectingOneDeselectsItsPeersWithoutNotifyingThem) {
    CPaintManagerUI pm;
    NotifyLog log;
    log.ignoreFocus = true;
    Build(pm, kSkin);
    pm.AddNotifier(&log);
    testsupport::UiDriver ui(pm);

    ASSERT_TRUE(ui.Click(L"b"));
    EXPECT_EQ((std::vector<std::wstring>{L"click:b", L"selectchanged:b"}), log.Types());
    EXPECT_FALSE(Opt(pm, L"a")->IsSelected());
    EXPECT_TRUE(Opt(pm, L"b")->IsSelected());

    // Clicking the selected option again clicks but changes nothing.
    log.seen.clear();
    ui.Click(L"b");
    EXPECT_EQ((std::vector<std::wstring>{L"click:b"}), log.Types());

    // Programmatic changes notify only on a real change, and only when asked.
    log.seen.clear();
    // The first call selects c silently, and the second asks for a notification but finds c
    // already selected. Even the silent call deselects b.
    Opt(pm, L"c")->Selected(true, false);
    Opt(pm, L"c")->Selected(true, true);
    EXPECT_TRUE(log.seen.empty());
    EXPECT_FALSE(Opt(pm, L"b")->IsSelected());
    // Deselecting directly is allowed in a group and can leave it with no selection, which a click
    // on the selected option doesn't do.
    Opt(pm, L"c")->Selected(false, true);
    EXPECT_EQ((std::vector<std::wstring>{L"selectchanged:c"}), log.Types());
    EXPECT_EQ(0xFF112233u, Opt(pm, L"c")->GetSelectedTextColor());

    // An option without a group toggles.
    ui.Click(L"lone");
    EXPECT_TRUE(Opt(pm, L"lone")->IsSelected());
    ui.Click(L"lone");
    EXPECT_FALSE(Opt(pm, L"lone")->IsSelected());
}

TEST(OptionGroup, GroupListsItsOptionsInTreeOrder) {
    CPaintManagerUI pm;
    Build(pm, kSkin);
    // The group holds a, b and c; "lone" names no group and isn't counted. An unknown name gives
    // null, not an empty list.
    const auto* group = pm.GetOptionGroup(L"g");
    ASSERT_NE(nullptr, group);
    ASSERT_EQ(3u, group->size());
    EXPECT_EQ(L"a", (*group)[0]->GetName().str());
    EXPECT_EQ(L"c", (*group)[2]->GetName().str());
    EXPECT_EQ(nullptr, pm.GetOptionGroup(L"unknown"));
}

TEST(OptionGroup, LaterSelectedOptionInTheSkinWins) {
    CPaintManagerUI pm;
    Build(pm, LR"(<Window><HorizontalLayout>
        <Option name="x" group="h" selected="true"/><Option name="y" group="h" selected="true"/>
    </HorizontalLayout></Window>)");
    EXPECT_FALSE(Opt(pm, L"x")->IsSelected());
    EXPECT_TRUE(Opt(pm, L"y")->IsSelected());
}

TEST(CheckBox, ClickArrivesBeforeTheStateToggles) {
    CPaintManagerUI pm;
    NotifyLog log;
    log.ignoreFocus = true;
    Build(pm, kSkin);
    pm.AddNotifier(&log);
    auto* box = static_cast<CCheckBoxUI*>(pm.FindControl(L"check"));
    std::vector<bool> stateAtNotify;
    // The hook samples the box during each notification, so the two entries line up with the click
    // and selectchanged types.
    log.hook = [&](TNotifyUI&) { stateAtNotify.push_back(box->GetCheck()); };

    testsupport::UiDriver(pm).Click(L"check");
    EXPECT_EQ((std::vector<std::wstring>{L"click:check", L"selectchanged:check"}), log.Types());
    EXPECT_EQ((std::vector<bool>{false, true}), stateAtNotify);
    EXPECT_TRUE(box->GetCheck());
}

} // namespace
