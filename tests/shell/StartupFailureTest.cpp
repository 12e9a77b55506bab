// Start-ups that cannot go on, run as the real program from a program folder of
// its own: each ends with one line on standard error that names the file and
// what is wrong, with or without the debug output, and writes nothing outside.
#include "support/ProgramProcess.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;
using testsupport::ProgramProcess;

// Widens each byte to two with the high byte zero and first, so "[I" becomes 00 5B 00 49. That is
// correct UTF-16 only for ASCII input.
std::string Utf16Be(const std::string& ascii, bool bom) {
    std::string out = bom ? std::string("\xFE\xFF") : std::string();
    for (char c : ascii) {
        out += '\0';
        out += c;
    }
    return out;
}

// One way to break a program folder and what must be reported. problem is a fragment to look for
// in the line, not the whole line.
struct Case {
    const char* name;
    std::function<void(ProgramProcess&)> damage;
    const char* file;       // relative to the program folder
    const char* problem;
};

// The row index is the test parameter, and the names must stay different once everything but
// letters and digits is stripped, because googletest refuses duplicate test names.
const Case kCases[] = {
    {"missing Set.ini", [](ProgramProcess& p) { fs::remove(p / "res/Set.ini"); }, "res/Set.ini", "cannot be opened"},
    {"empty Set.ini", [](ProgramProcess& p) { testsupport::WriteFile(p / "res/Set.ini", ""); }, "res/Set.ini", "is empty"},
    {"Set.ini is a folder", [](ProgramProcess& p) { fs::remove(p / "res/Set.ini"); fs::create_directory(p / "res/Set.ini"); },
         "res/Set.ini", "not a regular file"},
    {"UTF-16BE Set.ini", [](ProgramProcess& p) {
             testsupport::WriteFile(p / "res/Set.ini", Utf16Be(testsupport::ReadFile(p / "res/Set.ini"), true));
         }, "res/Set.ini", "UTF-16 big-endian"},
    {"UTF-16BE Set.ini without a mark", [](ProgramProcess& p) {
             testsupport::WriteFile(p / "res/Set.ini", Utf16Be(testsupport::ReadFile(p / "res/Set.ini"), false));
         }, "res/Set.ini", "NUL bytes"},
    {"byte-order mark over 8-bit text", [](ProgramProcess& p) {
             testsupport::WriteFile(p / "res/Set.ini", "\xFF\xFE" + testsupport::ReadFile(p / "res/Set.ini"));
         }, "res/Set.ini", "byte-order mark but holds 8-bit text"},
    {"no skin folder setting", [](ProgramProcess& p) {
             // The [Init] section is present and only the ResPath key is left out, so the
             // complaint must be about the key.
             testsupport::WriteFile(p / "res/Set.ini", "[Init]\r\nMutexName=PeriConfMainWindow\r\n");
         }, "res/Set.ini", "no [Init] ResPath"},
    {"truncated MainWnd.xml", [](ProgramProcess& p) {
             // Half of the file loses the closing tag of the root element, so no parser can take
             // it as complete.
             const std::string skin = testsupport::ReadFile(p / "res_black/MainWnd.xml");
             testsupport::WriteFile(p / "res_black/MainWnd.xml", skin.substr(0, skin.size() / 2));
         }, "res_black/MainWnd.xml", "not well-formed XML"},
    {"missing MainWnd.xml", [](ProgramProcess& p) { fs::remove(p / "res_black/MainWnd.xml"); },
         "res_black/MainWnd.xml", "cannot be opened"},
};

class StartupFailure : public ::testing::TestWithParam<size_t> {};

// One program start per case and debug setting; the cases run in parallel.
TEST_P(StartupFailure, EndsWithOneLineNamingTheFile) {
    const Case& c = kCases[GetParam()];
    {
        for (const char* debug : {"PERICONF_DEBUG=0", "PERICONF_DEBUG=1"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + debug);
            ProgramProcess run;
            // The damage comes before the snapshot, so the comparison at the end sees only what
            // the program itself changed.
            c.damage(run);
            const auto before = ProgramProcess::Snapshot(run.Folder());
            ASSERT_TRUE(run.Start({debug}));
            EXPECT_EQ(run.Wait(), 1);
            const std::vector<std::string> lines = run.ProblemLines();
            // Fatal, because the checks below read lines[0].
            ASSERT_EQ(lines.size(), 1u) << run.Stderr();
            EXPECT_NE(lines[0].find((run / c.file).string()), std::string::npos) << lines[0];
            EXPECT_NE(lines[0].find(c.problem), std::string::npos) << lines[0];
            // Only with the debug output off must the problem line be the whole of standard error;
            // with it on, other lines may stand around it.
            if (std::string(debug) == "PERICONF_DEBUG=0") {
                EXPECT_EQ(run.Stderr(), lines[0] + "\n");
            }
            // Nothing was written anywhere: not in the program folder, not in the home.
            EXPECT_EQ(ProgramProcess::Snapshot(run.Folder()), before);
            EXPECT_TRUE(ProgramProcess::Snapshot(run.Home()).empty());
        }
    }
}

// The range excludes its end, so it runs over exactly the rows of kCases and a new row is picked
// up by itself.
INSTANTIATE_TEST_SUITE_P(Cases, StartupFailure, ::testing::Range<size_t>(0, std::size(kCases)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             // Test names may not hold spaces or dots: "missing Set.ini" becomes
                             // "missingSetini". The cast is needed because isalnum is undefined
                             // for negative char values.
                             std::string name;
                             for (const char* p = kCases[info.param].name; *p; ++p) {
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             }
                             return name;
                         });

} // namespace
