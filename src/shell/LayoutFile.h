#pragma once
// Layout files: where each control of a page sits and which part of the page's
// shared state images it shows.
#include "shell/ControlAttributes.h"

#include <memory>
#include <vector>

class LayoutContainer {
public:
    LayoutContainer() = default;
    LayoutContainer(const LayoutContainer&) = delete;
    LayoutContainer& operator=(const LayoutContainer&) = delete;
    LayoutContainer(LayoutContainer&&) = default;
    LayoutContainer& operator=(LayoutContainer&&) = default;

    std::string containname;
    int width = 0;
    int height = 0;
    std::string bkimage;
    std::string normalimage;
    std::string overimage;
    std::string downimage;
    std::vector<std::unique_ptr<CControlAttributes>> controls;
};

// Fills the container from a parsed layout document. A JSON error ends the
// reading (written to the debugger output); what was read before it stays.
void ReadLayoutJson(LayoutContainer& container, const nlohmann::json& document);
// Reads a layout file's bytes; false (nothing read) when the text is not JSON.
bool ReadLayoutText(LayoutContainer& container, const std::string& bytes);
// Applies the records to the paint manager's controls; false when the container
// control is missing (nothing is applied then).
bool ApplyLayoutContainer(const LayoutContainer& container, CPaintManagerUI* pm);
std::vector<CDuiString> CollectControlNames(const LayoutContainer& container);
// The main window's Home layout: resFolder + "/Home/Home.json". The names of its
// records are appended to homeControlNames; the caller gets a copy of the list.
std::vector<CDuiString> LoadHomeLayout(std::vector<CDuiString>& homeControlNames, CPaintManagerUI* pm,
                                       const CDuiString& resFolder);
