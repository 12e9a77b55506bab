#pragma once
// Operations on option groups (radio-button groups) of a paint manager.
#include "ui/UiLib.h"

// The index of the first selected option of the group, or -1 (also for a group
// the paint manager does not know).
int GetSelectedOptionIndex(CPaintManagerUI* pm, const CDuiString& group);
// Deselects and then selects the option at index, both with their events, so the
// page is told even when the option was selected already. Nothing happens for an
// unknown group or index. Always true.
bool SelectOptionInGroup(CPaintManagerUI* pm, const CDuiString& group, int index);
