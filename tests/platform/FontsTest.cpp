/*
 * Takes one shipped font through creating its resource file, adding, removing and deleting, and
 * checks that missing or invalid files are refused. The relative paths depend on the program
 * folder set up first, so that object has to outlive the font calls.
 */
#include "platform/Fonts.h"

#include "platform/Files.h"
#include "support/TestHarness.h"

#include <gtest/gtest.h>

namespace {

TEST(Fonts, ApplicationFontsComeAndGoOneByOne) {
    platform::FontBackend& fonts = platform::GetFontBackend();
    testsupport::TempProgramFolder folder;
    folder.Write("res/Font/notafont.ttf", "plain text");
    const std::wstring font = L"./res/Font/DejaVuSans.ttf";   // shipped in the program folder

    EXPECT_TRUE(fonts.CreateFontResourceFile(L"./res/Font/DejaVuSans.fot", font));
    EXPECT_FALSE(fonts.CreateFontResourceFile(L"./res/Font/Missing.fot", L"./res/Font/Missing.ttf"));
    EXPECT_FALSE(fonts.AddFontResource(L"./res/Font/notafont.ttf"));
    EXPECT_FALSE(fonts.AddFontResource(L"./res/Font/Missing.ttf"));
    EXPECT_FALSE(fonts.RemoveFontResource(font));   // never added

    ASSERT_TRUE(fonts.AddFontResource(font));
    EXPECT_TRUE(fonts.RemoveFontResource(font));
    EXPECT_FALSE(fonts.RemoveFontResource(font));
    // Removing one font keeps the others: the same file added twice needs two removals.
    ASSERT_TRUE(fonts.AddFontResource(font));
    // The backslash spelling names the same file, so both adds count towards one font, and two
    // removals by the first spelling succeed.
    ASSERT_TRUE(fonts.AddFontResource(L".\\res\\Font\\DejaVuSans.ttf"));
    EXPECT_TRUE(fonts.RemoveFontResource(font));
    EXPECT_TRUE(fonts.RemoveFontResource(font));
    EXPECT_TRUE(fonts.DeleteFontResourceFile(L"./res/Font/DejaVuSans.fot"));
}

} // namespace
