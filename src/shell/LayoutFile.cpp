/*
 * Turns a JSON layout into a LayoutContainer and applies it to the controls of a paint manager.
 * LoadHomeLayout runs the whole path: file bytes, parsed document, container with one record per
 * control, then the controls themselves. The container owns its records, and each record's virtual
 * methods read and apply its own kind. Errors are logged and leave a partly filled or empty
 * container, which the later steps still accept.
 */
#include "shell/LayoutFile.h"

#include "platform/Diagnostics.h"
#include "platform/Files.h"
#include "platform/JsonDepth.h"

namespace {
// The "type" text picks the class, and with it the keys Read looks for and the way the record is
// applied.
std::unique_ptr<CControlAttributes> MakeRecord(const std::string& type) {
    if (type == "option") return std::make_unique<COptionAttributes>();
    if (type == "button") return std::make_unique<CButtonAttributes>();
    if (type == "optver") return std::make_unique<VerExAuttributes>();
    if (type == "slider") return std::make_unique<SliderAttributes>();
    if (type == "label") return std::make_unique<CLabelAttributes>();
    if (type == "combo") return std::make_unique<CComboAttributes>();
    return std::make_unique<COptionAttributes>();   // unknown kinds are options
}
} // namespace

void ReadLayoutJson(LayoutContainer& container, const nlohmann::json& document) {
    try {
        // at() throws on a missing key, so one absent field here skips all the fields after it and
        // every control record.
        const auto& info = document.at("Containerinfo");
        container.containname = info.at("containname").get<std::string>();
        container.width = JsonToClampedInt(info.at("width"));
        container.height = JsonToClampedInt(info.at("height"));
        container.bkimage = info.at("bkimage").get<std::string>();
        container.normalimage = info.at("normalimage").get<std::string>();
        container.overimage = info.at("overimage").get<std::string>();
        container.downimage = info.at("downimage").get<std::string>();
        for (const auto& element : document.at("Controlinfo")) {
            auto record = MakeRecord(element.at("type").get<std::string>());
            record->Read(element);
            // Records keep file order, which is also the order in which they are applied and their
            // names collected.
            container.controls.push_back(std::move(record));
        }
    } catch (const std::exception& e) {
        OutputDebugStringA(e.what());
    }
}

bool ReadLayoutText(LayoutContainer& container, const std::string& bytes) {
    nlohmann::json document;
    try {
        // Parsing into a local document leaves the container untouched when it fails.
        document = nlohmann::json::parse(platform::JsonTextWithinDepth(bytes));
    } catch (const std::exception& e) {
        OutputDebugStringA(e.what());
        return false;
    }
    ReadLayoutJson(container, document);
    return true;
}

bool ApplyLayoutContainer(const LayoutContainer& container, CPaintManagerUI* pm) {
    // A null paint manager takes the same way out as a missing container control.
    CControlUI* box = pm ? pm->FindControl(CDuiString(text::AnsiToWide(container.containname))) : nullptr;
    if (!box) {
        OutputDebugString(L"背景图片设置异常 未找到控件");
        return false;
    }
    box->SetAttribute(L"bkimage", CDuiString(text::AnsiToWide(container.bkimage)));
    for (const auto& record : container.controls) {
        // All records share the container's three state images; each is handed the same set.
        record->ApplyToControl(pm, container.normalimage, container.overimage, container.downimage, false);
    }
    return true;
}

std::vector<CDuiString> CollectControlNames(const LayoutContainer& container) {
    std::vector<CDuiString> names;
    names.reserve(container.controls.size());
    for (const auto& record : container.controls) names.push_back(record->GetName());
    return names;
}

std::vector<CDuiString> LoadHomeLayout(std::vector<CDuiString>& homeControlNames, CPaintManagerUI* pm,
                                       const CDuiString& resFolder) {
    LayoutContainer container;
    std::string bytes;
    if (!platform::ReadWholeFile(platform::ToFsPath(resFolder.str() + L"/Home/Home.json"), bytes)) {
        SystemMessageBox(nullptr, L"无法打开json文件", L"");
    } else {
        ReadLayoutText(container, bytes);
    }
    // An unreadable file leaves the container empty: no control is found and nothing changes.
    ApplyLayoutContainer(container, pm);
    // The names are appended whether or not the layout could be applied, and a second call adds
    // them again.
    for (auto& name : CollectControlNames(container)) homeControlNames.push_back(name);
    return homeControlNames;
}
