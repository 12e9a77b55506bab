/*
 * Tests reading and changing the selected option of a group by its index. A fixture builds three
 * options in group "dpi" and attaches a recorder, so each test can compare the resulting index
 * with the exact notifications that led to it. The recorded strings carry the order as well as the
 * state.
 */
#include "ui/OptionGroupHelpers.h"

#include <gtest/gtest.h>

namespace {

struct Recorder : INotifyUI {
    void Notify(TNotifyUI& msg) override {
        // The state is read while the notification is being delivered, so "off" followed by "on"
        // shows an option passing through both. The cast is unchecked: senders must be options.
        seen.push_back(msg.sType.str() + L":" + msg.pSender->GetName().str() + L":" +
                       (static_cast<COptionUI*>(msg.pSender)->IsSelected() ? L"on" : L"off"));
    }
    std::vector<std::wstring> seen;
};

struct GroupFixture : ::testing::Test {
    void SetUp() override {
        CDialogBuilder builder;
        CControlUI* root = builder.Create(LR"(<Window><HorizontalLayout>
            <Option name="o0" group="dpi"/><Option name="o1" group="dpi"/><Option name="o2" group="dpi"/>
        </HorizontalLayout></Window>)", nullptr, nullptr, &pm);
        pm.AttachDialog(root);
        pm.AddNotifier(&log);
    }
    CPaintManagerUI pm;
    Recorder log;
};

TEST_F(GroupFixture, SelectedIndexOrMinusOne) {
    EXPECT_EQ(-1, GetSelectedOptionIndex(&pm, L"dpi"));
    static_cast<COptionUI*>(pm.FindControl(L"o2"))->Selected(true, false);
    EXPECT_EQ(2, GetSelectedOptionIndex(&pm, L"dpi"));
    EXPECT_EQ(-1, GetSelectedOptionIndex(&pm, L"unknown"));
}

TEST_F(GroupFixture, SelectingTheSelectedOptionStillNotifies) {
    EXPECT_TRUE(SelectOptionInGroup(&pm, L"dpi", 2));
    log.seen.clear();
    EXPECT_TRUE(SelectOptionInGroup(&pm, L"dpi", 2));
    EXPECT_EQ((std::vector<std::wstring>{L"selectchanged:o2:off", L"selectchanged:o2:on"}), log.seen);
    EXPECT_EQ(2, GetSelectedOptionIndex(&pm, L"dpi"));

    log.seen.clear();
    SelectOptionInGroup(&pm, L"dpi", 0);
    // An unselected option has nothing to deselect; its peer goes quietly.
    EXPECT_EQ((std::vector<std::wstring>{L"selectchanged:o0:on"}), log.seen);
    EXPECT_EQ(0, GetSelectedOptionIndex(&pm, L"dpi"));
}

TEST_F(GroupFixture, UnknownGroupOrIndexChangesNothing) {
    EXPECT_TRUE(SelectOptionInGroup(&pm, L"unknown", 0));
    // Valid indices are 0 to 2, so 3 is one past the end. True comes back in all four calls, so it
    // doesn't prove that a selection happened.
    EXPECT_TRUE(SelectOptionInGroup(&pm, L"dpi", 3));
    EXPECT_TRUE(SelectOptionInGroup(&pm, L"dpi", -1));
    EXPECT_TRUE(SelectOptionInGroup(nullptr, L"dpi", 0));
    EXPECT_TRUE(log.seen.empty());
}

} // namespace
