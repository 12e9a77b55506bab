// The program's arguments, through the real executable: help and version print
// and end without a display or a program folder's files, anything else it does
// not take is refused with the help on standard error.
#include "support/ProgramProcess.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using testsupport::ProgramProcess;

TEST(StartOptions, HelpAndVersionPrintAndEndAnUnknownArgumentIsRefused) {
    const struct {
        std::vector<std::string> args;
        int exitCode;
        bool onStdout;           // the text goes to stdout, stderr stays empty
        std::string startsWith;
        std::string contains;
    } cases[] = {
        {{"--version"}, 0, true, std::string("periconf ") + PERICONF_VERSION + "\n", ""},
        {{"--help"}, 0, true, "Usage: periconf [-silent]\n", "PERICONF_DEVICES=emulated"},
        {{"-h"}, 0, true, "Usage: periconf", "XDG_DATA_HOME"},
        {{"--bogus"}, 2, false, "periconf: unknown argument --bogus\nUsage: periconf", "--version"},
        {{"-silent", "-silent"}, 2, false, "periconf: unknown argument -silent\n", "Usage:"},
        {{"some-file.json"}, 2, false, "periconf: unknown argument some-file.json\n", "Usage:"},
    };
    for (const auto& c : cases) {
        ProgramProcess run;
        const auto before = ProgramProcess::Snapshot(run.Folder());
        ASSERT_TRUE(run.Start({}, c.args));
        const std::string label = c.args[0];
        EXPECT_EQ(run.Wait(), c.exitCode) << label << "\n" << run.Stderr();
        const std::string text = c.onStdout ? run.Stdout() : run.Stderr();
        EXPECT_EQ(text.rfind(c.startsWith, 0), 0u) << label << ": " << text;
        EXPECT_NE(text.find(c.contains), std::string::npos) << label << ": " << text;
        EXPECT_EQ(c.onStdout ? run.Stderr() : run.Stdout(), "") << label;
        EXPECT_EQ(ProgramProcess::Snapshot(run.Folder()), before) << label;
        EXPECT_TRUE(std::filesystem::is_empty(run.Runtime())) << label << ": took the instance lock";
    }
}

TEST(StartOptions, TheVersionWindowsFileShowsTheProgramsVersion) {
    const auto file = nlohmann::json::parse(testsupport::ReadFile(testsupport::AppTemplateDir() / "Version/LocalVersion.json"));
    EXPECT_EQ(file["LocalVersion"]["CurVersion"], PERICONF_VERSION);
}

} // namespace
