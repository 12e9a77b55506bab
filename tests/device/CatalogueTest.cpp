/*
 * Tests how the device catalogue is read from an encrypted zip archive: unpacking beside the
 * archive, parsing the JSON records, and the limits on names, numbers, item count and size. Most
 * tests write an archive with WriteArchive into a temporary program folder, run a new FindDev
 * through Load, then check the records, the files on disk, the error log and the captured
 * diagnostics. The fixture puts the archive password into Set.ini first, since without it no
 * encrypted item could be opened. The last test checks the text helpers directly.
 */
#include "DeviceFixture.h"

#include "device/DeviceCatalog.h"
#include "device/DeviceLink.h"
#include "platform/Diagnostics.h"
#include "support/TestHarness.h"

#include <climits>

#include <zip.h>

#include <map>

using namespace devicetest;
using testsupport::TempProgramFolder;
namespace fs = std::filesystem;

namespace {

// SetUp writes the same value into Set.ini, so an archive made with any other password stands for
// a wrong one.
constexpr const char* kPassword = "fixture-pass-0017";

struct Item {
    std::string name;
    std::string content;
    bool encrypted = true;
};

// An archive whose items are encrypted with the traditional zip encryption.
void WriteArchive(const std::filesystem::path& path, const std::vector<Item>& items, const char* password) {
    // The zip library reads the item buffers only in zip_close and does not copy them, so the
    // items must outlive that call. A failed ASSERT leaves this helper but not the calling test.
    std::filesystem::create_directories(path.parent_path());
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(nullptr, z);
    for (const Item& item : items) {
        zip_source_t* src = zip_source_buffer(z, item.content.data(), item.content.size(), 0);
        const zip_int64_t index = zip_file_add(z, item.name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0);
        if (item.encrypted) {
            ASSERT_EQ(0, zip_file_set_encryption(z, static_cast<zip_uint64_t>(index), ZIP_EM_TRAD_PKWARE, password));
        }
    }
    ASSERT_EQ(0, zip_close(z));
}

// Holds exactly one record, so a catalogue of size 1 shows that this item was unpacked and parsed.
const char* kOneKeyboard = R"({"NDevice":[{"DevType":2,"Pid":"0xA001","Vid":"0x1209","DevName":"Vantle Keyboard A","DevFolder":"KeyboardA"}]})";

class CatalogueTest : public EmulatedDevices {
protected:
    void SetUp() override {
        EmulatedDevices::SetUp();
        folder.Write("res/Set.ini", std::string("[Init]\r\nCatalogPassword=") + kPassword + "\r\n");
    }
    std::filesystem::path Archive() const { return folder / "res/Home/Icons/Ndevice.zip"; }
    // Each call uses a new FindDev and returns a copy, so a second Load in the same test cannot
    // show records left over from the first.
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

// A folder beside the program folder that hostile files point into; nothing of
// the program may ever change it.
class OutsideFolder {
public:
    OutsideFolder() { testsupport::WriteFile(dir / "victim", "untouched"); }
    fs::path Victim() const { return dir / "victim"; }
    // Maps each relative path to its content, with an empty text for anything that is not a
    // regular file. Comparing the whole map in Untouched catches added and removed entries as well
    // as a changed victim.
    std::map<std::string, std::string> Contents() const {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(dir.Path())) {
            out[e.path().lexically_relative(dir.Path()).string()] = e.is_regular_file() ? testsupport::ReadFile(e.path()) : "";
        }
        return out;
    }
    bool Untouched() const { return Contents() == std::map<std::string, std::string>{{"victim", "untouched"}}; }
private:
    testsupport::TempDir dir;
};

} // namespace

// The first record exercises the text rules: hex reading stops at the first other character, so
// "0xa002zz" gives 0xA002, and the trailing comma in DevName adds a third, empty name. The second
// record shows the defaults: an empty Vid still yields one entry of 0, while a missing DevName
// yields none.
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
        // Each case starts without an archive, so the one with a null password really finds none
        // and the others do not depend on the case before.
        std::filesystem::remove(Archive());
        if (c.password) WriteArchive(Archive(), c.items, c.password);
        CreateLog();
        diagnostics.Clear();
        EXPECT_TRUE(Load().empty());
        const std::string log = Log();
        size_t at = 0;
        for (const std::string& line : c.logLines) {
            // Searching from the previous match checks the order of the log lines too. After a
            // miss, at is npos, so the following searches in this case fail as well.
            at = log.find(line, at);
            EXPECT_NE(std::string::npos, at) << line << " in " << log;
        }
        EXPECT_EQ(200u, log.size());   // written over from the start, not truncated
        EXPECT_TRUE(diagnostics.Contains(c.console));
    }
    // From res/Home/Icons, "../Ndevice.json" would land in res/Home; the program folder itself is
    // checked as well.
    EXPECT_FALSE(std::filesystem::exists(folder / "Ndevice.json"));
    EXPECT_FALSE(std::filesystem::exists(folder / "res/Home/Ndevice.json"));
}

// The wrong password is a failure that would be logged, so the absent file shows that logging
// needs a file that is already there.
TEST_F(CatalogueTest, NoLogFileIsCreated) {
    WriteArchive(Archive(), {{"Ndevice.json", kOneKeyboard}}, "not-the-password");
    Load();
    EXPECT_FALSE(std::filesystem::exists(folder / "res/file_error.txt"));
}

// The third record has a number where Pid must be text, which raises a JSON exception. Records 1
// and 2 are already stored and stay; the fourth is valid but is not reached.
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

    // With the order reversed, Ndevice.json is the last item, so nothing after it causes its
    // removal and both files remain on disk.
    WriteArchive(Archive(), {{"notes.txt", "x"}, {"Ndevice.json", two}}, kPassword);
    EXPECT_EQ(2u, Load().size());
    EXPECT_TRUE(std::filesystem::exists(folder / "res/Home/Icons/Ndevice.json"));
    EXPECT_TRUE(std::filesystem::exists(folder / "res/Home/Icons/notes.txt"));
}

// A folder name that could lead out of the device folders is emptied, but its record stays, so the
// positions of the other records do not shift.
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
        // Both devices are plugged in before InitDeviceLink, so that its first search can mark
        // both records as connected.
        lineEmu.Plug(cable);
        lineEmu.Plug(receiver);
        // Each line's archive is copied over the one name the program reads, so both lines run
        // through the same folder and password setting.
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
        // Both records share type and folder; the differing Pid and isUSB are what tell cable from
        // receiver.
        EXPECT_NE(catalog[0].Pid, catalog[1].Pid);
        EXPECT_EQ(2u, link.deviceListSnapshot.size());
        lineEmu.Uninstall();
    }
    // The password never reaches the diagnostics.
    for (const std::string& t : diagnostics.Texts()) EXPECT_EQ(std::string::npos, t.find("pc-dev-catalogue"));
}

// The first record holds values outside their fields: 9223372036854775808 is one above the signed
// 64-bit range and -2147483649 one below a 32-bit int. Each falls back to its own default, such as
// 1 for DevCmpStr and 100 for Width. The second record holds values at the edges, which must be
// kept exactly; a Height of 0 is valid and does not turn into 100.
TEST_F(CatalogueTest, NumbersThatDoNotFitTheirFieldReadAsTheDefault) {
    WriteArchive(Archive(), {{"Ndevice.json", R"({"NDevice":[
        {"DevType":1e300,"isUSB":-1e300,"DevNO":9223372036854775808,"DevCmpStr":-2147483649,
         "Width":-1,"Height":1e9,"Padding":[1e300,-5,7,1.9]},
        {"DevType":2.0,"isUSB":true,"DevNO":-2147483648,"DevCmpStr":2147483647,"Width":32767,"Height":0}
    ]})"}}, kPassword);
    const auto catalog = Load();
    ASSERT_EQ(2u, catalog.size());
    const DeviceRecord& bad = catalog[0];
    EXPECT_EQ(0, bad.DevType);
    EXPECT_EQ(0, bad.isUSB);
    EXPECT_EQ(0, bad.DevNO);
    EXPECT_EQ(1, bad.DevCmpStr);
    EXPECT_EQ(100, bad.Width);
    EXPECT_EQ(100, bad.Height);
    // Padding is checked element by element: 1e300 and -5 become 0, 7 stays, and 1.9 loses its
    // fraction and becomes 1.
    EXPECT_EQ((std::array<int, 4>{0, 0, 7, 1}), bad.Padding);
    EXPECT_TRUE(diagnostics.Contains("DevType out of range"));
    EXPECT_TRUE(diagnostics.Contains("Padding out of range"));
    const DeviceRecord& edge = catalog[1];
    EXPECT_EQ(2, edge.DevType);
    EXPECT_EQ(1, edge.isUSB);
    EXPECT_EQ(INT_MIN, edge.DevNO);
    EXPECT_EQ(INT_MAX, edge.DevCmpStr);
    EXPECT_EQ(32767, edge.Width);
    EXPECT_EQ(0, edge.Height);
}

TEST_F(CatalogueTest, LinksPlantedInTheFolderAreNeverWrittenThrough) {
    OutsideFolder outside;
    fs::create_directories(folder / "res/Home/Icons");
    // The log, the catalogue file, an item's name and the names a temporary file
    // could take all point outside.
    fs::create_symlink(outside.Victim(), folder / "res/file_error.txt");
    fs::create_symlink(outside.Victim(), folder / "res/Home/Icons/notes.txt");
    fs::create_symlink(outside.Victim(), folder / "res/Home/Icons/Ndevice.json.unpack");
    fs::create_symlink(outside.Victim(), folder / "res/Home/Icons/notes.txt.unpack");
    WriteArchive(Archive(), {{"notes.txt", "x"}, {"Ndevice.json", kOneKeyboard}}, kPassword);
    // The catalogue must still load: planted links may not stop the unpacking, only be kept from
    // leading it outside.
    ASSERT_EQ(1u, Load().size());
    EXPECT_TRUE(outside.Untouched());
    EXPECT_EQ("x", folder.Read("res/Home/Icons/notes.txt"));
    // The link was replaced by a regular file holding the item's content, not followed. The log
    // link, in contrast, is left in place and nothing is written through it.
    EXPECT_FALSE(fs::is_symlink(folder / "res/Home/Icons/notes.txt"));
    EXPECT_TRUE(fs::is_symlink(folder / "res/file_error.txt"));
}

// Ndevice.json comes first and gives the one record; each later item must be refused. The
// archive's own name is tried in two spellings, because the comparison has to ignore case, and the
// archive's bytes are compared before and after.
TEST_F(CatalogueTest, OnlyEncryptedItemsAreUnpackedAndNeverOverTheArchive) {
    OutsideFolder outside;
    WriteArchive(Archive(), {{"Ndevice.json", kOneKeyboard},
                             {"plain.txt", "not encrypted", false},
                             {"Ndevice.zip", "over the archive"},
                             {"NDEVICE.ZIP", "over the archive"}}, kPassword);
    const std::string archive = testsupport::ReadFile(Archive());
    CreateLog();
    EXPECT_EQ(1u, Load().size());
    EXPECT_EQ(archive, testsupport::ReadFile(Archive()));
    EXPECT_FALSE(fs::exists(folder / "res/Home/Icons/plain.txt"));
    EXPECT_FALSE(fs::exists(folder / "res/Home/Icons/NDEVICE.ZIP"));
    EXPECT_NE(std::string::npos, Log().find("[2.2] ERROR:zrt:18"));
    EXPECT_TRUE(diagnostics.Contains("not encrypted"));
    EXPECT_TRUE(outside.Untouched());

    // An archive of only unencrypted items gives no catalogue at all.
    WriteArchive(Archive(), {{"Ndevice.json", kOneKeyboard, false}}, kPassword);
    EXPECT_TRUE(Load().empty());
}

TEST_F(CatalogueTest, UnpackStopsPastTheItemLimit) {
    // More items than the limit: the first ones are unpacked, the rest not.
    std::vector<Item> many;
    for (size_t i = 0; i < CATALOGUE_MAX_ITEMS + 20; ++i) many.push_back({"item" + std::to_string(i), "x"});
    // Placed behind the limit on purpose: the item is not reached, so the catalogue stays empty
    // although the archive contains a valid one.
    many.push_back({"Ndevice.json", kOneKeyboard});
    WriteArchive(Archive(), many, kPassword);
    EXPECT_TRUE(Load().empty());
    EXPECT_TRUE(fs::exists(folder / "res/Home/Icons/item0"));
    // With a limit of 256, item0 to item255 are written and item256 is the first one left out.
    EXPECT_TRUE(fs::exists(folder / ("res/Home/Icons/item" + std::to_string(CATALOGUE_MAX_ITEMS - 1))));
    EXPECT_FALSE(fs::exists(folder / ("res/Home/Icons/item" + std::to_string(CATALOGUE_MAX_ITEMS))));
    EXPECT_TRUE(diagnostics.Contains("periconf: catalogue archive: more than 256 items"));

}

TEST_F(CatalogueTest, UnpackStopsPastTheSizeLimit) {
    // Items that inflate past the size limit: the one that crosses it and every
    // later one stay unwritten; what was parsed before stays.
    const std::string half(CATALOGUE_MAX_BYTES / 2, '\0');
    WriteArchive(Archive(), {{"Ndevice.json", kOneKeyboard}, {"a.bin", half}, {"b.bin", half}, {"c.bin", "x"}}, kPassword);
    EXPECT_EQ(1u, Load().size());
    EXPECT_TRUE(fs::exists(folder / "res/Home/Icons/a.bin"));
    EXPECT_FALSE(fs::exists(folder / "res/Home/Icons/b.bin"));
    EXPECT_FALSE(fs::exists(folder / "res/Home/Icons/c.bin"));
    EXPECT_TRUE(diagnostics.Contains("periconf: catalogue archive: items unpack to more than 64 MiB"));
    // The refused item must not leave a partly written temporary file behind either.
    for (const auto& e : fs::directory_iterator(folder / "res/Home/Icons")) {
        EXPECT_EQ(std::string::npos, e.path().filename().string().find(".tmp")) << e.path();
    }
}

// Hex reading ends at the first character that is no hex digit, so "a0g1" gives 0xA0 and "x12"
// gives 0. Splitting keeps empty pieces, and an empty text is one empty piece, which is how an
// empty Vid becomes a single 0.
TEST(CatalogueText, HexAndListRules) {
    EXPECT_EQ(0x1209, HexTextToInt("0x1209"));
    EXPECT_EQ(0xA0, HexTextToInt("a0g1"));
    EXPECT_EQ(0, HexTextToInt("x12"));
    EXPECT_EQ(0, HexTextToInt(""));
    EXPECT_EQ((std::vector<std::string>{"a", "", "b", ""}), SplitAtComma("a,,b,"));
    EXPECT_EQ(std::vector<std::string>{""}, SplitAtComma(""));
    // Backslash and colon are refused too, although this platform allows them in file names.
    // "..json" passes because only the exact names "." and ".." are special, not leading dots.
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "c:x", "/abs"}) EXPECT_FALSE(IsPlainFileName(bad)) << bad;
    EXPECT_TRUE(IsPlainFileName("Ndevice.json"));
    EXPECT_TRUE(IsPlainFileName("..json"));
}
