#pragma once
// A macro that leaves the macro store takes its keyboard bindings with it.
#include "keyboard/model/KeyboardDataModel.h"

// Every key layer of every slot bound to the macro gets its own function back
// (from the slot's reset key map), and the slots' device memory entries of the
// macro go. Returns the slots with a key unbound, bit s for slot s.
int ReleaseMacroFromKeyboard(KeyboardDataModel& model, const CDuiString& grpGuid, const CDuiString& macGuid);
