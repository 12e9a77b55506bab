// Feeds arbitrary bytes from memory to the macro file reader as the store file
// and as an imported group, then checks that whatever was read survives a write
// and a read unchanged, and that the image, budget and step texts stay in bounds.
#include "device/MacroImage.h"
#include "macro/MacroBudget.h"
#include "macro/MacroStore.h"
#include "platform/Files.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A damaged store is looked for in the working folder's backup: an empty
// folder of the fuzzer's own, so that nothing of the folder it was started in
// is read. The fuzzer's own paths are relative to that folder, so each run goes
// there and back.
class InTempFolder {
public:
    InTempFolder() : old_(platform::GetWorkingDirectory()) {
        static const std::filesystem::path dir = [] {
            char tmpl[] = "/tmp/periconf-fuzz-XXXXXX";
            const char* made = mkdtemp(tmpl);
            if (!made) std::abort();
            std::filesystem::create_directories(std::filesystem::path(made) / "res/MacroVantle/MacroData");
            return std::filesystem::path(made);
        }();
        if (!platform::SetWorkingDirectory(dir)) std::abort();
    }
    ~InTempFolder() { platform::SetWorkingDirectory(old_); }
private:
    std::filesystem::path old_;
};

void Check(bool ok) {
    if (!ok) std::abort();
}

void Exercise(const MacroStore& store) {
    for (const MacroGroup& g : store.groups) {
        for (const MacroEntry& m : g.macros) {
            Check(m.data.num <= MACRO_MAX_EVENTS);
            MacroData device = m.data;
            for (int i = 0; i < device.EventCount(); ++i)
                device.macVal[i] = MacroDeviceCode(device.macVal[i]);
            std::vector<std::uint8_t> image;
            const bool fits = EncodeMacroImage(device, image);
            const int estimate = MacroEstimatedImageSize(m.data);
            if (m.data.num > 0) Check(fits ? static_cast<int>(image.size()) == estimate : estimate > MACRO_IMAGE_MAX);
            MacroStore edit;
            edit.editMacro = m;
            for (int i = 0; i <= m.data.num; ++i) edit.MakeStepRow(i);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InTempFolder folder;
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    MacroStore store;
    store.LoadMacroConfigFrom(bytes);
    Exercise(store);

    // What was read is written and read back the same.
    MacroStore copy = store;
    copy.RebuildMacroJson();
    const std::string written = DumpJsonFile(copy.document);
    MacroStore again;
    Check(again.LoadMacroConfigFrom(written));
    Check(again.groups == store.groups);

    // The same bytes as an imported group, inserted into an empty store as the
    // import saves it, then read back.
    MacroStore importer;
    if (auto group = importer.ReadImportedGroup(bytes)) {
        nlohmann::json document = nlohmann::json::object();
        document["MacroGrpInfo"] = nlohmann::json::array({*group});
        Check(importer.LoadMacroConfigFrom(DumpJsonFile(document)));
        Check(importer.groups.size() == 1);
        Exercise(importer);
    }
    return 0;
}
