#include "DeviceFixture.h"

#include "device/DeviceCatalog.h"
#include "device/DeviceLink.h"
#include "platform/Diagnostics.h"
#include "support/TestHarness.h"

#include <zip.h>

using namespace devicetest;
using testsupport::TempProgramFolder;

namespace {

constexpr const char* kPassword = "fixture-pass-0017";

struct Item {
    std::string name;
    std::string content;
};

// An archive whose items are encrypted with the traditional zip encryption.
void WriteArchive(const std::filesystem::path& path, const std::vector<Item>& items, const char* password) {
    std::filesystem::create_directories(path.parent_path());
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(nullptr, z);
    for (const Item& item : items) {
        zip_source_t* src = zip_source_buffer(z, item.content.data(), item.content.size(), 0);
        const zip_int64_t index = zip_file_add(z, item.name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0);
        ASSERT_EQ(0, zip_file_set_encryption(z, static_cast<zip_uint64_t>(index), ZIP_EM_TRAD_PKWARE, password));
    }
    ASSERT_EQ(0, zip_close(z));
}

const char* kOneKeyboard = R"({"NDevice":[{"DevType":2,"Pid":"0xA001","Vid":"0x1209","DevName":"Vantle Keyboard A","DevFolder":"KeyboardA"}]})";

class CatalogueTest : public EmulatedDevices {
protected:
    void SetUp() override {
        EmulatedDevices::SetUp();
        folder.Write("res/Set.ini", std::string("[Init]\r\nCatalogPassword=") + kPassword + "\r\n");
    }
    std::filesystem::path Archive() const { return folder / "res/Home/Icons/Ndevice.zip"; }
    std::vector<DeviceRecord> Load() {
        FindDev finder;
        finder.LoadDeviceCatalog();
        return finder.catalog;
    }
    // res/file_error.txt exists only when the test creates it; old text beyond the
    // new lines stays.
    void CreateLog() { folder.Write("res/file_error.txt", std::string(200, '.')); }
    std::string Log() const { return folder.Read("res/file_error.txt"); }

    TempProgramFolder folder{false};
    platform::DiagnosticsCapture diagnostics;
};

} // namespace

TEST_F(CatalogueTest, FieldsFollowTheTextRulesAndDefaults) {
    WriteArchive(Archive(), {{"Ndevice.json", R"({"NDevice":[
        {"DevType":1,"Pid":"0xa002zz","Vid":"0x1209,ABCD","DevName":"Mouse A,Mouse B,","isUSB":1,"DevNO":4,
         "UITextName":"Maus \u00c4","DevFolder":"MouseA","Padding":[1,2,3,4],"DevCmpStr":0,"Extra":true},
        {"Vid":"","Width":120}
    ]})"}}, kPassword);
    const auto catalog = Load();
    ASSERT_EQ(2u, catalog.size());
    const DeviceRecord& a = catalog[0];
    EXPECT_EQ(1, a.DevType);
    EXPECT_EQ(0xA002, a.Pid);
    EXPECT_EQ((std::vector<int>{0x1209, 0xABCD}), a.Vid);
    ASSERT_EQ(3u, a.DevName.size());
    EXPECT_EQ(L"Mouse B", a.DevName[1].str());
    EXPECT_TRUE(a.DevName[2].IsEmpty());
    EXPECT_EQ(L"Maus \u00c4", a.UITextName.str());
    EXPECT_EQ(L"MouseA", a.DevFolder.str());
    EXPECT_EQ((std::array<int, 4>{1, 2, 3, 4}), a.Padding);
    EXPECT_EQ(0, a.DevCmpStr);
    EXPECT_EQ(4, a.DevNO);
    EXPECT_EQ(255, a.status);
    const DeviceRecord& b = catalog[1];
    EXPECT_EQ(std::vector<int>{0}, b.Vid);
    EXPECT_TRUE(b.DevName.empty());
    EXPECT_EQ(120, b.Width);
    EXPECT_EQ(100, b.Height);
    EXPECT_EQ(1, b.DevCmpStr);
    EXPECT_EQ(0, b.connected);
}

TEST_F(CatalogueTest, ArchiveFailuresLeaveTheCatalogueEmptyAndAreLogged) {
    struct Case {
        const char* name;
        std::vector<Item> items;
        const char* password;   // nullptr: no archive at all
        std::vector<std::string> logLines;
        const char* console;
    };
    const Case cases[] = {
        {"missing archive", {}, nullptr, {"[1] ERROR:" + std::to_string(ZIP_ER_NOENT)},
         "Unzip failed!err=9\n"},
        {"wrong password", {{"Ndevice.json", kOneKeyboard}}, "not-the-password", {"[2.1]ERROR:GetLastError:", "[2.2] ERROR:zrt:"},
         "Start Unzip...\n"},
        {"item outside the folder", {{"../Ndevice.json", kOneKeyboard}}, kPassword, {"[2.1]ERROR:GetLastError:", "[2.2] ERROR:zrt:18"},
         "Start Unzip...\n"},
        {"no catalogue item", {{"readme.txt", "x"}}, kPassword, {"[2.1]ERROR:GetLastError:", "[3] ERROR"}, "Start Unzip...\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(Archive());
        if (c.password) WriteArchive(Archive(), c.items, c.password);
        CreateLog();
        diagnostics.Clear();
        EXPECT_TRUE(Load().empty());
        const std::string log = Log();
        size_t at = 0;
        for (const std::string& line : c.logLines) {
            at = log.find(line, at);
            EXPECT_NE(std::string::npos, at) << line << " in " << log;
        }
        EXPECT_EQ(200u, log.size());   // written over from the start, not truncated
        EXPECT_TRUE(diagnostics.Contains(c.console));
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "Ndevice.json"));
    EXPECT_FALSE(std::filesystem::exists(folder / "res/Home/Ndevice.json"));
}

TEST_F(CatalogueTest, NoLogFileIsCreated) {
    WriteArchive(Archive(), {{"Ndevice.json", kOneKeyboard}}, "not-the-password");
    Load();
    EXPECT_FALSE(std::filesystem::exists(folder / "res/file_error.txt"));
}

TEST_F(CatalogueTest, JsonErrorKeepsTheRecordsBeforeIt) {
    WriteArchive(Archive(), {{"Ndevice.json", R"({"NDevice":[{"Pid":"1"},{"Pid":"2"},{"Pid":3},{"Pid":"4"}]})"}}, kPassword);
    const auto catalog = Load();
    ASSERT_EQ(2u, catalog.size());
    EXPECT_EQ(2, catalog[1].Pid);
    EXPECT_TRUE(diagnostics.Contains("json.exception"));
}

TEST_F(CatalogueTest, EveryItemIsUnpackedInArchiveOrder) {
    const std::string two = R"({"NDevice":[{"Pid":"1"},{"Pid":"2"}]})";
    // A later item of another name removes Ndevice.json but not the parsed records.
    WriteArchive(Archive(), {{"Ndevice.json", two}, {"notes.txt", "x"}}, kPassword);
    CreateLog();
    EXPECT_EQ(2u, Load().size());
    EXPECT_NE(std::string::npos, Log().find("[3] ERROR"));
    EXPECT_FALSE(std::filesystem::exists(folder / "res/Home/Icons/Ndevice.json"));

    WriteArchive(Archive(), {{"notes.txt", "x"}, {"Ndevice.json", two}}, kPassword);
    EXPECT_EQ(2u, Load().size());
    EXPECT_TRUE(std::filesystem::exists(folder / "res/Home/Icons/Ndevice.json"));
    EXPECT_TRUE(std::filesystem::exists(folder / "res/Home/Icons/notes.txt"));
}

TEST_F(CatalogueTest, DeviceFolderMustBeAPlainName) {
    WriteArchive(Archive(), {{"Ndevice.json", R"({"NDevice":[{"DevFolder":"../../etc"},{"DevFolder":"MouseA"},{"DevFolder":".."}]})"}}, kPassword);
    const auto catalog = Load();
    ASSERT_EQ(3u, catalog.size());
    EXPECT_TRUE(catalog[0].DevFolder.IsEmpty());
    EXPECT_EQ(L"MouseA", catalog[1].DevFolder.str());
    EXPECT_TRUE(catalog[2].DevFolder.IsEmpty());
}

TEST_F(CatalogueTest, DevelopmentCataloguesAreOneProductByCableAndByReceiver) {
    // The archives and password shipped in app/ must agree with each other and
    // with the emulated development lines: record 0 the cable device, record 1
    // the same product through its receiver.
    TempProgramFolder app(true);
    struct Line {
        const char* archive;
        emulator::ProductLine line;
        int devType;
        const wchar_t* folder;
    };
    for (const Line& l : {Line{"Ndevice.zip", emulator::ProductLine::Keyboard, DEVTYPE_KEYBOARD, L"KeyboardA"},
                          Line{"Ndevice-mouse.zip", emulator::ProductLine::Mouse, DEVTYPE_MOUSE, L"MouseA"}}) {
        emulator::Emulator lineEmu;
        lineEmu.Install();
        const auto [cable, receiver] = emulator::AddDevelopmentLine(lineEmu, l.line);
        lineEmu.Plug(cable);
        lineEmu.Plug(receiver);
        std::filesystem::copy_file(testsupport::AppTemplateDir() / "res/Home/Icons" / l.archive,
                                   app / "res/Home/Icons/Ndevice.zip", std::filesystem::copy_options::overwrite_existing);
        DeviceLink link;
        link.InitDeviceLink(nullptr);
        const auto& catalog = link.Catalog();
        ASSERT_EQ(2u, catalog.size()) << l.archive;
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(l.devType, catalog[i].DevType) << l.archive;
            EXPECT_EQ(l.folder, catalog[i].DevFolder.str()) << l.archive;
            EXPECT_EQ(1, catalog[i].connected) << l.archive;
        }
        EXPECT_EQ(1, catalog[0].isUSB);
        EXPECT_EQ(0, catalog[1].isUSB);
        EXPECT_NE(catalog[0].Pid, catalog[1].Pid);
        EXPECT_EQ(2u, link.deviceListSnapshot.size());
        lineEmu.Uninstall();
    }
    // The password never reaches the diagnostics.
    for (const std::string& t : diagnostics.Texts()) EXPECT_EQ(std::string::npos, t.find("pc-dev-catalogue"));
}

TEST(CatalogueText, HexAndListRules) {
    EXPECT_EQ(0x1209, HexTextToInt("0x1209"));
    EXPECT_EQ(0xA0, HexTextToInt("a0g1"));
    EXPECT_EQ(0, HexTextToInt("x12"));
    EXPECT_EQ(0, HexTextToInt(""));
    EXPECT_EQ((std::vector<std::string>{"a", "", "b", ""}), SplitAtComma("a,,b,"));
    EXPECT_EQ(std::vector<std::string>{""}, SplitAtComma(""));
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "c:x", "/abs"}) EXPECT_FALSE(IsPlainFileName(bad)) << bad;
    EXPECT_TRUE(IsPlainFileName("Ndevice.json"));
    EXPECT_TRUE(IsPlainFileName("..json"));
}
