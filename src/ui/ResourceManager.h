#pragma once
// Language texts for controls the skins mark with resourcetext="true". One
// provider for the process: the last one set wins.
#include "ui/UiDefs.h"

#include <mutex>

class CResourceManager {
public:
    static CResourceManager* GetInstance();
    void SetTextQueryInterface(IQueryControlText* provider);
    IQueryControlText* GetTextQueryInterface() const;
    // Forgets a provider that is going away.
    void ResetTextQueryInterface(IQueryControlText* provider);
    // For every marked control of every live paint manager: the provider's text
    // for its name, or its skin text when the provider has none. Unmarked
    // controls keep whatever the program wrote into them.
    void ReloadText();

private:
    mutable std::mutex m_mutex;
    IQueryControlText* m_provider = nullptr;
};
