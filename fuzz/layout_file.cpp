// Fuzz target: a layout file read and applied to a small skin that has every
// control kind, including an option row with its parts.
#include "shell/LayoutFile.h"
#include "shell/VerticalLayoutExUI.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {
struct RowFactory : IDialogBuilderCallback {
    CControlUI* CreateControl(LPCTSTR tag) override {
        return std::wstring_view(tag) == L"VerticalLayoutEx" ? new CVerticalLayoutExUI : nullptr;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static RowFactory factory;
    CPaintManagerUI pm;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(LR"(<Window size="800,600"><Container name="home">
        <Button name="b"/><Option name="o"/><Label name="l"/><Slider name="s"/><Combo name="c"/>
        <VerticalLayoutEx name="row"><Option name="switch"/><Label name="value"/><Label name="color"/></VerticalLayoutEx>
    </Container></Window>)", nullptr, &factory, &pm);
    pm.AttachDialog(root);
    LayoutContainer container;
    if (ReadLayoutText(container, std::string(reinterpret_cast<const char*>(data), size))) {
        ApplyLayoutContainer(container, &pm);
        for (const auto& name : CollectControlNames(container)) (void)name.GetLength();
        pm.EnsureLayout();
    }
    return 0;
}
