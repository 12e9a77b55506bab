/*
 * Reads and sets the choice in an option group through the list that GetOptionGroup keeps in the
 * paint manager, so an index follows the order of that list.
 */
#include "ui/OptionGroupHelpers.h"

int GetSelectedOptionIndex(CPaintManagerUI* pm, const CDuiString& group) {
    if (!pm) return -1;
    const auto* options = pm->GetOptionGroup(group);
    if (!options) return -1;
    for (size_t i = 0; i < options->size(); ++i) {
        if ((*options)[i]->IsSelected()) return static_cast<int>(i);
    }
    return -1;
}

bool SelectOptionInGroup(CPaintManagerUI* pm, const CDuiString& group, int index) {
    if (!pm) return true;
    const auto* options = pm->GetOptionGroup(group);
    // The range is tested before the cast to size_t, where -1 would become a huge index.
    if (!options || index < 0 || index >= static_cast<int>(options->size())) return true;
    COptionUI* option = (*options)[static_cast<size_t>(index)];
    option->SetSelectedTextColor(option->GetSelectedTextColor());
    option->Selected(false, true);
    option->Selected(true, true);
    return true;
}
