/*
 * Reads JSON layouts into records and checks what applying them does to the controls of a small
 * skin. The fixture builds that skin anew for each test; a test then reads a literal with
 * ReadLayoutText, hands the result to ApplyLayoutContainer and looks at the attributes through the
 * paint manager. Reading and applying are separate steps, so a record is kept even when no control
 * bears its name. The later tests cover reading errors, number limits, a missing container and the
 * way from a file on disk through LoadHomeLayout.
 */
#include "shell/LayoutFile.h"
#include "shell/VerticalLayoutExUI.h"

#include "support/TestHarness.h"

#include <gtest/gtest.h>

namespace {

// Makes the one element of the skin that needs a class from this program. The wstring_view
// compares the text of the tag, where a plain == would compare pointers; other tags get nullptr.
struct RowFactory : IDialogBuilderCallback {
    CControlUI* CreateControl(LPCTSTR tag) override {
        return std::wstring_view(tag) == L"VerticalLayoutEx" ? new CVerticalLayoutExUI : nullptr;
    }
};

// Most controls have neither place nor images, so whatever the tests find there came from the
// layout. The exceptions are b2's pos and s1's thumbimage, which show what a layout leaves alone.
constexpr const wchar_t* kSkin = LR"(<Window size="800,600"><Container name="home">
    <Button name="b1" float="true"/>
    <Button name="b2" float="true" pos="1,2,3,4"/>
    <Option name="o1" float="true"/>
    <Option name="o2" float="true"/>
    <Label name="l1" float="true"/>
    <Slider name="s1" float="true" thumbimage="skin-thumb"/>
    <Combo name="c1" float="true"/>
    <VerticalLayoutEx name="row" float="true">
        <Option name="switch" float="true"/><Label name="value" float="true"/><Label name="color" float="true"/>
    </VerticalLayoutEx>
</Container></Window>)";

struct LayoutFixture : ::testing::Test {
    void SetUp() override {
        CDialogBuilder builder;
        CControlUI* root = builder.Create(kSkin, nullptr, &rows, &pm);
        // A fatal failure in SetUp keeps the test body from running, so no test works on a paint
        // manager without a root.
        ASSERT_NE(nullptr, root);
        pm.AttachDialog(root);
    }
    // The result of FindControl is used unchecked, so the name must be one from kSkin.
    CDuiString Attr(const wchar_t* control, const wchar_t* attr) { return pm.FindControl(control)->GetAttribute(attr); }
    std::wstring PosText(const wchar_t* control) {
        RECT r = pm.FindControl(control)->GetPos();
        return RectToString(r).str();
    }
    // Expects success even for faulty records, because ReadLayoutText answers false in these tests
    // only for text that is not JSON at all. Such text has to go to ReadLayoutText directly.
    LayoutContainer Read(const char* json) {
        LayoutContainer c;
        EXPECT_TRUE(ReadLayoutText(c, json));
        return c;
    }
    RowFactory rows;
    CPaintManagerUI pm;
};

constexpr const char* kFullLayout = R"({
  "Containerinfo": {"containname": "home", "width": 800, "height": 600, "bkimage": "bg.png",
                    "normalimage": "n.png", "overimage": "o.png", "downimage": "d.png"},
  "Controlinfo": [
    {"type": "button", "ctrlname": "b1", "pos": [10, 20, 30, 40]},
    {"type": "button", "ctrlname": "b2", "visible": "false"},
    {"type": "option", "ctrlname": "o1", "pos": [0, 0, 5, 5], "visible": "true"},
    {"type": "toggle", "ctrlname": "o2", "pos": [1, 1, 2, 2]},
    {"type": "label", "ctrlname": "l1", "pos": [3, 3, 4, 4]},
    {"type": "slider", "ctrlname": "s1", "pos": [5, 5, 100, 10], "thumbimage": "t.png", "visible": "false"},
    {"type": "combo", "ctrlname": "c1", "pos": [7, 7, 8, 8]},
    {"type": "optver", "ctrlname": "row", "pos": [100, 200, 120, 100]},
    {"type": "button", "ctrlname": "not-in-skin", "pos": [1, 1, 1, 1]}
  ]})";

TEST_F(LayoutFixture, RecordsApplyTheirKindsRules) {
    LayoutContainer c = Read(kFullLayout);
    // All nine records are read, "not-in-skin" too; applying passes over that one and still
    // answers true.
    ASSERT_EQ(9u, c.controls.size());
    ASSERT_TRUE(ApplyLayoutContainer(c, &pm));

    EXPECT_EQ(L"bg.png", Attr(L"home", L"bkimage").str());
    // x, y, width, height become left, top, right, bottom, for the place and the image part alike.
    EXPECT_EQ(L"10,20,40,60", Attr(L"b1", L"pos").str());
    EXPECT_EQ(L"10,20,40,60", PosText(L"b1"));
    // The image part is the control's own place: 10 + 30 = 40 and 20 + 40 = 60.
    EXPECT_EQ(L"file='n.png' source='10,20,40,60'", Attr(L"b1", L"normalimage").str());
    EXPECT_EQ(L"file='o.png' source='10,20,40,60'", Attr(L"b1", L"hotimage").str());
    EXPECT_EQ(L"file='d.png' source='10,20,40,60'", Attr(L"b1", L"pushedimage").str());
    // No pos: the skin's place stays, but "visible" still applies.
    EXPECT_EQ(L"1,2,3,4", Attr(L"b2", L"pos").str());
    EXPECT_FALSE(pm.FindControl(L"b2")->IsVisible());
    // The image part comes from pos, so a record without pos sets no image either.
    EXPECT_TRUE(Attr(L"b2", L"normalimage").IsEmpty());
    // An unknown type is an option, with the down image as selected image.
    EXPECT_EQ(L"file='d.png' source='1,1,3,3'", static_cast<COptionUI*>(pm.FindControl(L"o2"))->GetSelectedImage().str());
    // A label has a single picture, so the normal image becomes its bkimage.
    EXPECT_EQ(L"file='n.png' source='3,3,7,7'", Attr(L"l1", L"bkimage").str());
    EXPECT_EQ(L"5,5,105,15", Attr(L"s1", L"pos").str());
    // For a slider only the place is applied. Its "thumbimage" and "visible": "false" are read,
    // but the skin's thumb and the visible state stay.
    EXPECT_EQ(L"skin-thumb", Attr(L"s1", L"thumbimage").str());
    EXPECT_TRUE(pm.FindControl(L"s1")->IsVisible());
    // The cast holds because record 5 is the slider; keep the index in step with kFullLayout.
    EXPECT_EQ("t.png", static_cast<SliderAttributes&>(*c.controls[5]).thumbimage);
    EXPECT_EQ(L"file='o.png' source='7,7,15,15'", Attr(L"c1", L"hotimage").str());

    EXPECT_EQ(L"100,200,220,300", Attr(L"row", L"pos").str());
    EXPECT_EQ(L"file='d.png' source='100,200,220,300'", Attr(L"row", L"selectedimage").str());
    // The row's children get places of their own. The switch is 33 by 6 both here (34 to 67, 9 to
    // 15) and in its image part (222 to 255, 47 to 53).
    EXPECT_EQ(L"34,9,67,15", Attr(L"switch", L"pos").str());
    EXPECT_EQ(L"file='o.png' source='222,47,255,53'", Attr(L"switch", L"hotimage").str());
    EXPECT_EQ(L"0,40,40,70", Attr(L"value", L"pos").str());
    EXPECT_EQ(L"0,80,40,90", Attr(L"color", L"pos").str());

    // Names come from the records in file order, not from the controls found, so the unknown one
    // is still last.
    auto names = CollectControlNames(c);
    ASSERT_EQ(9u, names.size());
    EXPECT_EQ(L"b1", names[0].str());
    EXPECT_EQ(L"not-in-skin", names[8].str());
}

TEST_F(LayoutFixture, EmptyNormalImageLeavesOnlyPositionsButRowsStillGetImages) {
    LayoutContainer c = Read(R"({
      "Containerinfo": {"containname": "home", "width": 1, "height": 1, "bkimage": "",
                        "normalimage": "", "overimage": "o.png", "downimage": "d.png"},
      "Controlinfo": [
        {"type": "button", "ctrlname": "b1", "pos": [1, 2, 3, 4], "visible": "false"},
        {"type": "option", "ctrlname": "o1", "pos": [1, 2, 3, 4], "visible": "false"},
        {"type": "label", "ctrlname": "l1", "pos": [1, 2, 3, 4]},
        {"type": "combo", "ctrlname": "c1", "pos": [1, 2, 3, 4]},
        {"type": "optver", "ctrlname": "row", "pos": [1, 2, 3, 4]}
      ]})");
    ASSERT_TRUE(ApplyLayoutContainer(c, &pm));
    // The empty normal image also stops "visible": b1 and o1 ask for "false" and stay visible. The
    // place is still set, 1 + 3 = 4 and 2 + 4 = 6.
    for (const wchar_t* name : {L"b1", L"o1", L"l1", L"c1"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(L"1,2,4,6", Attr(name, L"pos").str());
        EXPECT_TRUE(Attr(name, L"normalimage").IsEmpty());
        EXPECT_TRUE(Attr(name, L"bkimage").IsEmpty());
        EXPECT_TRUE(pm.FindControl(name)->IsVisible());
    }
    // Rows do not look at whether the name is empty and write the image text anyway. The switch's
    // part is the same as with the row at 100,200, so it does not depend on the row's place.
    EXPECT_EQ(L"file='' source='1,2,4,6'", Attr(L"row", L"normalimage").str());
    EXPECT_EQ(L"file='' source='222,47,255,53'", Attr(L"switch", L"normalimage").str());
}

TEST_F(LayoutFixture, ReadingErrorsKeepWhatWasReadBeforeThem) {
    platform::DiagnosticsCapture diag;
    // lastName is null where no record is expected.
    struct Case {
        const char* json;
        size_t records;
        const char* lastName;
    };
    const Case cases[] = {
        // "Containerinfo" of the wrong type: nothing at all.
        {R"({"Containerinfo": 5, "Controlinfo": [{"type": "button", "ctrlname": "b1"}]})", 0, nullptr},
        // A missing key of "Containerinfo" ends the file before the records.
        {R"({"Containerinfo": {"containname": "home"}, "Controlinfo": [{"type": "button", "ctrlname": "b1"}]})", 0, nullptr},
        // A bad "visible" ends only its record, which is kept without its position.
        {R"({"Containerinfo": {"containname": "home", "width": 1, "height": 1, "bkimage": "", "normalimage": "n",
             "overimage": "o", "downimage": "d"},
             "Controlinfo": [{"type": "button", "ctrlname": "b1", "visible": 1, "pos": [1, 1, 1, 1]},
                             {"type": "label", "ctrlname": "l1", "pos": [1, 1, 1, 1]}]})", 2, "l1"},
        // An element that is no record ends the file; earlier records stay.
        {R"({"Containerinfo": {"containname": "home", "width": 1, "height": 1, "bkimage": "", "normalimage": "n",
             "overimage": "o", "downimage": "d"},
             "Controlinfo": [{"type": "label", "ctrlname": "l1"}, 7, {"type": "label", "ctrlname": "l2"}]})", 1, "l1"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.json);
        // Without this, a message from an earlier case would satisfy the check at the end of the
        // loop.
        diag.Clear();
        LayoutContainer c = Read(tc.json);
        ASSERT_EQ(tc.records, c.controls.size());
        // back() on an empty vector is undefined, so the name is compared only where a record is
        // expected.
        if (tc.lastName) {
            EXPECT_EQ(tc.lastName, c.controls.back()->ctrlname);
        }
        EXPECT_FALSE(diag.Texts().empty());
    }
    // The first record's pos is well formed, but the number in "visible" ended the record before
    // it was taken, so both values keep their defaults.
    LayoutContainer bad = Read(cases[2].json);
    EXPECT_FALSE(bad.controls[0]->HasPos());
    EXPECT_EQ(L"PosNotExist", bad.controls[0]->GetPosFlag().str());
    EXPECT_EQ(L"VisNoChange", bad.controls[0]->GetVisible().str());

    LayoutContainer notJson;
    EXPECT_FALSE(ReadLayoutText(notJson, "{ nope"));
}

TEST_F(LayoutFixture, OutOfRangePositionsAreClampedNotWrapped) {
    LayoutContainer c = Read(R"({
      "Containerinfo": {"containname": "home", "width": 1e300, "height": -5, "bkimage": "", "normalimage": "",
                        "overimage": "", "downimage": ""},
      "Controlinfo": [{"type": "label", "ctrlname": "a", "pos": [2147483647, -1e300, 10, 18446744073709551615]},
                      {"type": "label", "ctrlname": "b", "pos": [1.9, 2, 3, 4]}]})");
    ASSERT_EQ(2u, c.controls.size());
    EXPECT_EQ(2147483647, c.width);
    RECT a = c.controls[0]->GetPos();
    // Each number is clamped before the sum, and the sum again: 2147483647 + 10 stays 2147483647,
    // while the height becomes 2147483647 and -2147483648 + 2147483647 gives -1.
    EXPECT_EQ((std::vector<long>{2147483647, -2147483648L, 2147483647, -1}), (std::vector<long>{a.left, a.top, a.right, a.bottom}));
    // Fractions are cut off, not rounded: 1.9 becomes 1.
    EXPECT_EQ(1, c.controls[1]->GetPos().left);
}

TEST_F(LayoutFixture, MissingContainerControlAppliesNothing) {
    platform::DiagnosticsCapture diag;
    LayoutContainer c = Read(R"({
      "Containerinfo": {"containname": "elsewhere", "width": 1, "height": 1, "bkimage": "bg",
                        "normalimage": "n", "overimage": "o", "downimage": "d"},
      "Controlinfo": [{"type": "button", "ctrlname": "b1", "pos": [1, 2, 3, 4]}]})");
    EXPECT_FALSE(ApplyLayoutContainer(c, &pm));
    EXPECT_TRUE(diag.Contains("背景图片设置异常 未找到控件"));
    // b1 is in the skin and has no pos there, so an empty value proves that its record was not
    // applied.
    EXPECT_TRUE(Attr(L"b1", L"pos").IsEmpty());
}

TEST_F(LayoutFixture, HomeLayoutAppendsItsNamesOrReportsAMissingFile) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "skin" / "Home" / "Home.json", kFullLayout);
    // A name already in the list shows that loading appends and does not replace: 1 + 9 = 10.
    std::vector<CDuiString> names{CDuiString(L"earlier")};
    auto copy = LoadHomeLayout(names, &pm, CDuiString((dir.Path() / "skin").wstring()));
    ASSERT_EQ(10u, names.size());
    EXPECT_EQ(L"earlier", names[0].str());
    EXPECT_EQ(L"b1", names[1].str());
    EXPECT_EQ(names.size(), copy.size());
    EXPECT_EQ(L"10,20,40,60", Attr(L"b1", L"pos").str());

    // Empties the list of boxes, so that the count below covers the second load alone.
    ui::TakeSystemMessageBoxes();
    auto again = LoadHomeLayout(names, &pm, CDuiString((dir.Path() / "nowhere").wstring()));
    // The failed load adds no name and still returns the list as it stands.
    EXPECT_EQ(10u, again.size());
    auto boxes = ui::TakeSystemMessageBoxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(L"无法打开json文件", boxes[0].first);
    EXPECT_EQ(L"", boxes[0].second);
}

} // namespace
