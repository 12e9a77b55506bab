// An installed program's per-user program folder: made from the shipped files
// at the first start, brought up to date after an upgrade without touching what
// the user (or the program for the user) changed, and found from the place of
// the executable.
#include "shell/UserProgramFolder.h"

#include "platform/Files.h"
#include "support/TestHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

class UserFolder : public ::testing::Test {
protected:
    TempDir root;
    fs::path shipped = root / "share/periconf";
    fs::path user = root / "data/periconf";

    // A new build of a shipped file: other content and another time, as an
    // installer leaves it.
    void Ship(const std::string& rel, const std::string& content) {
        WriteFile(shipped / rel, content);
        fs::last_write_time(shipped / rel, fs::file_time_type::clock::now() + std::chrono::hours(1) * ++builds_);
    }
    std::string User(const std::string& rel) const { return ReadFile(user / rel); }

private:
    int builds_ = 0;
};

TEST_F(UserFolder, TheFirstStartCopiesEveryShippedFileIntoAPrivateFolder) {
    Ship("res/Set.ini", "[Init]\r\nResPath=res_black\r\n");
    Ship("res_black/MainWnd.xml", "<Window/>");
    fs::create_directories(shipped / "res/MacroVantle/MacroData");   // empty, but the program writes there
    Ship("Upgrade", "#!/bin/sh\n");
    fs::permissions(shipped / "Upgrade", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);

    ASSERT_EQ(UpdateUserProgramFolder(shipped, user), "");

    EXPECT_EQ(User("res/Set.ini"), "[Init]\r\nResPath=res_black\r\n");
    EXPECT_EQ(User("res_black/MainWnd.xml"), "<Window/>");
    EXPECT_TRUE(fs::is_directory(user / "res/MacroVantle/MacroData"));
    EXPECT_NE(fs::status(user / "Upgrade").permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(fs::status(user).permissions() & fs::perms::all, fs::perms::owner_all);
    // Nothing but the copies and the record of them: no temp file stays behind.
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(user)) {
        if (e.is_regular_file()) names.push_back(e.path().lexically_relative(user).string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".periconf-shipped", "Upgrade", "res/Set.ini", "res_black/MainWnd.xml"}));
}

TEST_F(UserFolder, AnUpgradeAddsAndRefreshesShippedFilesButNeverTouchesTheUsers) {
    Ship("res/Set.ini", "shipped 1");
    Ship("res/Home/Icons/Ndevice.zip", "catalogue 1");
    Ship("res/KeyboardVantle/KeyboardA/Config/Profile1.json", "profile 1");
    Ship("res/Language/lan_en.ini", "texts 1");
    Ship("res/Mine.ini", "shipped mine 1");
    WriteFile(user / "res/Mine.ini", "the user's, from before any copy");
    ASSERT_EQ(UpdateUserProgramFolder(shipped, user), "");

    // The program saves the user's settings its own way (a new file renamed in),
    // the user removes a profile and keeps a file of their own.
    ASSERT_TRUE(platform::WriteFileAtomic(user / "res/Set.ini", "the user's settings"));
    fs::remove(user / "res/KeyboardVantle/KeyboardA/Config/Profile1.json");
    WriteFile(user / "res/notes.txt", "the user's notes");

    for (const char* rel : {"res/Set.ini", "res/Home/Icons/Ndevice.zip",
                            "res/KeyboardVantle/KeyboardA/Config/Profile1.json", "res/Mine.ini"}) {
        Ship(rel, std::string("upgraded ") + rel);
    }
    Ship("res/Home/Icons/Ndevice-mouse.zip", "new catalogue");
    ASSERT_EQ(UpdateUserProgramFolder(shipped, user), "");

    const struct {
        const char* rel;
        std::optional<std::string> content;   // none: absent
    } expected[] = {
        {"res/Set.ini", "the user's settings"},
        {"res/Home/Icons/Ndevice.zip", "upgraded res/Home/Icons/Ndevice.zip"},   // nobody changed the copy
        {"res/Home/Icons/Ndevice-mouse.zip", "new catalogue"},
        {"res/KeyboardVantle/KeyboardA/Config/Profile1.json", std::nullopt},   // removed stays removed
        {"res/Language/lan_en.ini", "texts 1"},
        {"res/Mine.ini", "the user's, from before any copy"},
        {"res/notes.txt", "the user's notes"},
    };
    for (const auto& e : expected) {
        if (e.content) {
            EXPECT_EQ(User(e.rel), *e.content) << e.rel;
        } else {
            EXPECT_FALSE(fs::exists(user / e.rel)) << e.rel;
        }
    }

    // Once the user has changed a copy, later upgrades leave it too.
    WriteFile(user / "res/Home/Icons/Ndevice.zip", "patched by the user");
    Ship("res/Home/Icons/Ndevice.zip", "catalogue 3");
    ASSERT_EQ(UpdateUserProgramFolder(shipped, user), "");
    ASSERT_EQ(UpdateUserProgramFolder(shipped, user), "");
    EXPECT_EQ(User("res/Home/Icons/Ndevice.zip"), "patched by the user");
}

TEST_F(UserFolder, ADamagedRecordCountsEveryFileAsTheUsers) {
    Ship("res/Set.ini", "shipped 1");
    ASSERT_EQ(UpdateUserProgramFolder(shipped, user), "");
    WriteFile(user / ".periconf-shipped", "periconf-shipped 1\n12 x\n\xff\n");
    Ship("res/Set.ini", "shipped 2");
    Ship("res/New.ini", "new");
    ASSERT_EQ(UpdateUserProgramFolder(shipped, user), "");
    EXPECT_EQ(User("res/Set.ini"), "shipped 1");
    EXPECT_EQ(User("res/New.ini"), "new");
}

TEST_F(UserFolder, AFolderThatCannotBeMadeIsNamedInTheProblem) {
    Ship("res/Set.ini", "shipped");
    WriteFile(root / "data", "a file where the folder should be");
    const std::string problem = UpdateUserProgramFolder(shipped, user);
    EXPECT_NE(problem.find("cannot make the program folder " + user.string()), std::string::npos) << problem;
    EXPECT_NE(problem.find((root / "data").string() + " is not a folder"), std::string::npos) << problem;
}

// setenv for one test; the old value comes back afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(ProgramFolderChoice, AnInstalledProgramUsesTheDataHomeAndABuildTreeItsOwnFolder) {
    TempDir root;
    const fs::path bin = root / "usr/bin";
    fs::create_directories(bin);
    WriteFile(root / "usr/share/periconf/res/Set.ini", "[Init]\r\nResPath=res_black\r\n");
    const std::string home = (root / "home").string();
    const std::string data = (root / "data").string();

    const struct {
        const char* home;
        const char* dataHome;
        std::string folder;   // empty: a problem
    } cases[] = {
        {home.c_str(), data.c_str(), data + "/periconf"},
        {home.c_str(), nullptr, home + "/.local/share/periconf"},
        {home.c_str(), "", home + "/.local/share/periconf"},
        {home.c_str(), "relative/data", home + "/.local/share/periconf"},   // relative: ignored
        {"relative-home", nullptr, ""},
        {nullptr, "relative/data", ""},
    };
    for (const auto& c : cases) {
        ScopedEnv h("HOME", c.home), d("XDG_DATA_HOME", c.dataHome);
        const ProgramFolderChoice choice = ChooseProgramFolder(bin);
        const std::string label = std::string(c.home ? c.home : "(no HOME)") + " " + (c.dataHome ? c.dataHome : "(none)");
        if (c.folder.empty()) {
            EXPECT_NE(choice.problem, "") << label;
            continue;
        }
        EXPECT_EQ(choice.problem, "") << label;
        EXPECT_EQ(choice.folder, fs::path(c.folder)) << label;
        EXPECT_EQ(ReadFile(choice.folder / "res/Set.ini"), "[Init]\r\nResPath=res_black\r\n") << label;
    }

    // A program folder beside the executable wins, and nothing is made elsewhere.
    ScopedEnv d("XDG_DATA_HOME", (root / "unused").c_str());
    WriteFile(bin / "res/Set.ini", "[Init]\r\nResPath=res_white\r\n");
    EXPECT_EQ(ChooseProgramFolder(bin).folder, bin);
    const fs::path plain = root / "build";
    fs::create_directories(plain);
    EXPECT_EQ(ChooseProgramFolder(plain).folder, plain);
    EXPECT_FALSE(fs::exists(root / "unused"));
}

} // namespace
