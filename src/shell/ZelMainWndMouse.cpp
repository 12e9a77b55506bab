// The main window's per-device mouse models.
#include "shell/ZelMainWnd.h"

#include "mouse/MouseConfigFiles.h"

void CZelMainWnd::LoadAllMouseConfigs() {
    const size_t count = findDev.catalog.size();
    if (count == 0) return;
    // Replaced wholesale, so a removed or changed device leaves nothing behind.
    mouseConfigs.assign(count, MouseDataModel{});
    for (size_t i = 0; i < count; ++i) {
        const DeviceRecord& record = findDev.catalog[i];
        // Without a folder name the path would be the folder of every mouse.
        if (record.DevType != DEVTYPE_MOUSE || record.DevFolder.IsEmpty()) continue;
        LoadMouseConfigFile(mouseConfigs[i], MouseDeviceFolder(record.DevFolder));
    }
}

// Gear index of a stage of the shown mouse's current profile.
int CZelMainWnd::GetCurrentDpiValue(int stage) { return mousePage.model.CurrentDpiValue(stage); }
