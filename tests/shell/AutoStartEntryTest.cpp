/*
 * Checks the autostart desktop entry at two levels: through Setting::SetAutoStart, which maps a
 * switch and a name to a file, and directly through the autostart functions that build the Exec
 * line and write the entry. Tests that may touch the disk first create a ConfigHome, so
 * XDG_CONFIG_HOME points into a temporary directory while they run. ExecOf then picks the command
 * out of the written file for comparison.
 */
#include "preferences/AutoStartEntry.h"
#include "preferences/Setting.h"

#include "platform/Files.h"
#include "support/TestHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// A private configuration home for the test.
class ConfigHome {
public:
    ConfigHome() {
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_ = old;
        setenv("XDG_CONFIG_HOME", dir_.Path().c_str(), 1);
    }
    ~ConfigHome() {
        // Runs before dir_ is destroyed, so the variable no longer names the directory when that
        // goes. An empty old_ means the variable was unset, which differs from set to an empty
        // string.
        if (old_) setenv("XDG_CONFIG_HOME", old_->c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
    }
    fs::path Entry(const std::string& name) const { return dir_ / "autostart" / (name + ".desktop"); }
private:
    testsupport::TempDir dir_;
    std::optional<std::string> old_;
};

std::string ExecOf(const std::string& entry) {
    // The leading newline ties the match to the start of a line, so "TryExec=" is not taken for
    // it.
    auto at = entry.find("\nExec=");
    if (at == std::string::npos) return {};
    at += 6;
    // Without a closing newline find gives npos, and substr cuts the huge count at the end of the
    // text.
    return entry.substr(at, entry.find('\n', at) - at);
}

TEST(AutoStartEntry, SwitchingOnAndOffWritesAndRemovesTheEntry) {
    ConfigHome home;
    Setting setting;
    EXPECT_EQ(setting.SetAutoStart(false, L"periconf"), -1);   // nothing to remove
    EXPECT_EQ(setting.SetAutoStart(true, L"periconf"), 1);
    const std::string entry = testsupport::ReadFile(home.Entry("periconf"));
    EXPECT_NE(entry.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
    // The expected value comes from ExecLine itself, so this proves only that the right program
    // and arguments are passed; the literal cases below pin down the quoting.
    EXPECT_EQ(ExecOf(entry), autostart::ExecLine(platform::GetExecutablePath(), {}));

    setting.autoHide = 1;   // the hidden start rewrites the entry with the switch
    EXPECT_EQ(setting.SetAutoStart(true, L"periconf"), 1);
    EXPECT_EQ(ExecOf(testsupport::ReadFile(home.Entry("periconf"))),
              autostart::ExecLine(platform::GetExecutablePath(), {L"-silent"}));

    EXPECT_EQ(setting.SetAutoStart(false, L"periconf"), 1);
    EXPECT_FALSE(fs::exists(home.Entry("periconf")));
}

TEST(AutoStartEntry, NamesThatAreNotPlainFileNamesAreRefused) {
    ConfigHome home;
    Setting setting;
    for (const wchar_t* bad : {L"", L"../evil", L"a/b", L".hidden", L"name with space", L"caf\u00e9"}) {
        EXPECT_EQ(setting.SetAutoStart(true, bad), 0) << text::WideToUtf8(bad);
        // 0 rather than -1 shows that the name was refused, not that its entry was merely absent.
        EXPECT_EQ(setting.SetAutoStart(false, bad), 0) << text::WideToUtf8(bad);
    }
    // The parent of the entry path is the autostart directory, so a refused name must not even
    // create that.
    EXPECT_FALSE(fs::exists(home.Entry("").parent_path()));
    EXPECT_TRUE(autostart::IsValidEntryName(L"Peri-Conf_2.1"));
}

TEST(AutoStartEntry, ExecQuotesAndEscapesByTheDesktopEntryRules) {
    struct Case {
        const char* program;
        std::vector<std::wstring> args;
        const char* exec;
    };
    // One backslash becomes two by quoting and four in the file, while a backtick gains two in
    // front. A space forces quotes; a percent sign alone does not.
    const Case cases[] = {
        {"/opt/periconf/periconf", {}, "/opt/periconf/periconf"},
        {"/opt/periconf/periconf", {L"-silent"}, "/opt/periconf/periconf -silent"},
        {"/home/a b/periconf", {L"-silent"}, "\"/home/a b/periconf\" -silent"},
        // Inside quotes '"', '`', '$' and '\' take a backslash, which the string
        // rules of the file double again; '%' is doubled for the field codes.
        {"/x/it's \"$HOME\"/p", {}, "\"/x/it's \\\\\"\\\\$HOME\\\\\"/p\""},
        {"/x/a\\b`c", {}, "\"/x/a\\\\\\\\b\\\\`c\""},
        {"/x/100%/p", {}, "/x/100%%/p"},
    };
    for (const auto& c : cases) EXPECT_EQ(autostart::ExecLine(c.program, c.args), c.exec) << c.program;
}

TEST(AutoStartEntry, AProgramPathWithALineBreakIsNotWritten) {
    ConfigHome home;
    // The entry is read line by line, so this path would add a second Exec line of its own.
    EXPECT_FALSE(autostart::WriteEntry(L"periconf", "/x/a\nExec=/bin/evil", {}));
    EXPECT_FALSE(fs::exists(home.Entry("periconf")));
}

} // namespace
