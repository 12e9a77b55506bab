#pragma once
// One mouse's configuration: device features, button functions, DPI stages,
// report rate, lighting and profiles. Only the shell's use of it exists so far.

class MouseDataModel {
public:
    int curProfile = 0;
};
