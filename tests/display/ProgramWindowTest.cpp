// The real program on an X server, used the way a person uses it: the pointer
// moves and clicks through the server, keys are typed into an edit, and the
// window manager's close button ends it. What happened inside is read from its
// UI trace (notifications, hot and focused controls, where controls are).
#include "support/ProgramOnDisplay.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

namespace {

using testsupport::ProgramRun;
using testsupport::TestDisplay;
using testsupport::XUser;
using testsupport::XWindow;


using Box = testsupport::ControlBox;
using testsupport::LayoutOf;

class ProgramWindow : public testsupport::ProgramOnDisplay {
protected:
    void SetUp() override {
        PrepareDisplayAndFolder();
        StartProgram();
    }
};

TEST_F(ProgramWindow, StartsCentredClicksTypesAndEndsOnTheCloseRequest) {
    // Centred on the 1280 x 800 screen, named and classed for the desktop.
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(user->Geometry(main, x, y, w, h));
    EXPECT_EQ(145, x);
    EXPECT_EQ(55, y);
    EXPECT_FALSE(user->TextProperty(main, "_NET_WM_NAME").empty());
    EXPECT_FALSE(user->CardinalProperty(main, "_NET_WM_ICON").empty());

    // A page button: hot under the pointer, clicked, selected; the page button
    // it replaces in the group is drawn unselected.
    const Box kb = LayoutOf(*run, kMainClass, "btn_kb");
    ASSERT_TRUE(kb.found);
    const int probeX = kb.left + 6, probeY = (kb.top + kb.bottom) / 2;
    const std::uint32_t before = user->PixelAt(main, probeX, probeY);
    PointAt(main, kMainClass, "btn_Mac");
    std::size_t mark = run->TraceLines().size();
    user->Click();
    EXPECT_NE(0u, run->WaitForTrace("notify click btn_Mac", kStepMs, mark));
    EXPECT_NE(0u, run->WaitForTrace("notify selectchanged btn_Mac", kStepMs, mark));
    EXPECT_TRUE(user->WaitUntil([&] { return user->PixelAt(main, probeX, probeY) != before; }, kStepMs))
        << std::hex << before << "\n" << TraceEvents();

    // Back to the keyboard page, then its sleep-time pop-up and its edit.
    PointAt(main, kMainClass, "btn_kb");
    user->Click();
    ASSERT_NE(0u, run->WaitForTrace("notify selectchanged btn_kb", kStepMs, mark));
    PointAt(main, kMainClass, "KbSet");
    mark = run->TraceLines().size();
    user->Click();
    ASSERT_NE(0u, run->WaitForTrace("first frame KBSpecialFuncSet", kStepMs, mark)) << run->Output();
    const XWindow popup = user->WaitForWindow(
        [&](XWindow win) {
            int px, py, pw, ph;
            return user->WmClass(win) == "periconf/periconf" && user->Geometry(win, px, py, pw, ph) && pw == 300 &&
                   ph == 350;
        },
        kStepMs);
    ASSERT_NE(0u, popup);
    EXPECT_EQ(main, user->TransientFor(popup));
    PointAt(popup, "KBSpecialFuncSet", "Edit_Sleep_Time");
    mark = run->TraceLines().size();
    user->Click();
    ASSERT_NE(0u, run->WaitForTrace("focus Edit_Sleep_Time", kStepMs, mark));
    user->Key(0xff08);   // BackSpace: the edit holds "1"
    user->Type(U"7");
    const std::size_t erased = run->WaitForTrace("notify textchanged Edit_Sleep_Time", kStepMs, mark);
    EXPECT_NE(0u, erased);
    EXPECT_NE(0u, run->WaitForTrace("notify textchanged Edit_Sleep_Time", kStepMs, erased));

    // The window manager's close button: the program's own exit path, code 0.
    user->SendCloseRequest(main);
    EXPECT_EQ(0, run->WaitForExit(kStepMs)) << run->Output();
    EXPECT_EQ(0u, user->WaitForWindow([&](XWindow win) { return user->WmClass(win) == "periconf/periconf"; }, 0));
}

TEST_F(ProgramWindow, AMacroIsRecordedFromKeysTypedAtTheServerWithTheirPauses) {
    PointAt(main, kMainClass, "btn_Mac");
    std::size_t mark = run->TraceLines().size();
    user->Click();
    ASSERT_NE(0u, run->WaitForTrace("notify selectchanged btn_Mac", kStepMs, mark)) << TraceEvents();
    ASSERT_NE(0u, run->WaitForTrace(std::string("layout ") + kMainClass + " btn_Macro_Record ", kStepMs, mark));
    // A new group comes with a new macro, selected.
    PointAt(main, kMainClass, "opt_Macro_AddMacGroup");
    mark = run->TraceLines().size();
    user->Click();
    ASSERT_NE(0u, run->WaitForTrace("notify click opt_Macro_AddMacGroup", kStepMs, mark));
    PointAt(main, kMainClass, "btn_Macro_Record");
    mark = run->TraceLines().size();
    user->Click();
    ASSERT_NE(0u, run->WaitForTrace("recording started", kStepMs, mark)) << TraceEvents();
    EXPECT_FALSE(user->KeyboardFree());   // the program holds the keyboard

    // X key codes (evdev + 8), each made by the server the given time after the
    // one before. The server's times are read back, so the pauses to expect are
    // exact whatever the machine's load adds to them.
    testsupport::ServerKeyLog log(display.Name());
    ASSERT_TRUE(log.Ok());
    constexpr unsigned A = 38, TAB = 23, RCTRL = 105, KPENTER = 104;
    struct Typed {
        unsigned code;
        bool press;
        unsigned afterMs;
    };
    const Typed typed[] = {
        {A, true, 0},       {A, false, 120},  {TAB, true, 45},     {TAB, false, 80},
        {RCTRL, true, 150}, {KPENTER, true, 30}, {KPENTER, false, 60}, {RCTRL, false, 25},
    };
    for (const Typed& t : typed) user->RawKey(t.code, t.press, t.afterMs);
    const auto keys = log.WaitFor(std::size(typed), kStepMs);
    ASSERT_EQ(std::size(typed), keys.size());

    // Stopped with the record button, which the pointer still rests on.
    mark = run->TraceLines().size();
    user->Click();
    ASSERT_NE(0u, run->WaitForTrace("recording stopped", kStepMs, mark)) << TraceEvents();
    EXPECT_TRUE(user->KeyboardFree());   // given back at once

    const nlohmann::json store = nlohmann::json::parse(
        testsupport::ReadFile(folder / "res/MacroVantle/MacroData/macroConfig.json"));
    const std::vector<int> newGroup = {78, 101, 119, 32, 103, 114, 111, 117, 112};   // "New group" in UTF-16
    nlohmann::json macro;
    for (const auto& g : store["MacroGrpInfo"]) {
        if (g["GrpName"].get<std::vector<int>>() == newGroup) macro = g["MacroInfo"][0]["macData"];
    }
    ASSERT_TRUE(macro.is_object()) << store.dump();
    std::vector<unsigned> pauses;
    for (std::size_t i = 1; i < keys.size(); ++i) {
        pauses.push_back(keys[i].time - keys[i - 1].time);
        EXPECT_GE(pauses.back(), typed[i].afterMs);
    }
    pauses.push_back(20);   // the last event's pause until a next one
    EXPECT_EQ(macro["num"], 8);
    auto first8 = [&](const char* name) {
        const auto all = macro[name].get<std::vector<unsigned>>();
        return std::vector<unsigned>(all.begin(), all.begin() + std::min<std::size_t>(8, all.size()));
    };
    EXPECT_EQ(first8("macVal"), (std::vector<unsigned>{4, 4, 43, 43, 228, 88, 88, 228}));
    EXPECT_EQ(first8("macSta"), (std::vector<unsigned>{1, 2, 1, 2, 1, 1, 2, 2}));
    EXPECT_EQ(first8("macDly"), pauses);
}

} // namespace
