/*
 * Holds the process-wide text provider and applies its texts to the marked controls of each
 * window. The mutex guards just the provider pointer and is free again while ReloadText queries
 * the provider, so a provider may call back into this class.
 */
#include "ui/ResourceManager.h"

#include "ui/PaintManagerUI.h"

#include <vector>

CResourceManager* CResourceManager::GetInstance() {
    static CResourceManager instance;
    return &instance;
}

void CResourceManager::SetTextQueryInterface(IQueryControlText* provider) {
    std::lock_guard<std::mutex> l(m_mutex);
    m_provider = provider;
}

IQueryControlText* CResourceManager::GetTextQueryInterface() const {
    std::lock_guard<std::mutex> l(m_mutex);
    return m_provider;
}

void CResourceManager::ResetTextQueryInterface(IQueryControlText* provider) {
    std::lock_guard<std::mutex> l(m_mutex);
    // Compares first, so an old provider that goes away after a newer one was set leaves the newer
    // one in place.
    if (m_provider == provider) m_provider = nullptr;
}

void CResourceManager::ReloadText() {
    IQueryControlText* provider = GetTextQueryInterface();
    for (CPaintManagerUI* pm : CPaintManagerUI::GetPaintManagers()) {
        std::vector<CControlUI*> marked;
        {
            std::lock_guard<std::recursive_mutex> l(pm->Mutex());
            CControlUI* root = pm->GetRoot();
            if (!root) continue;
            // Collects under the manager's lock and sets texts after releasing it. The callback
            // returns null so that the search goes on past a match.
            root->FindControl(
                [](CControlUI* c, void* data) -> CControlUI* {
                    if (c->IsResourceText()) static_cast<std::vector<CControlUI*>*>(data)->push_back(c);
                    return nullptr;
                },
                &marked, UIFIND_ALL | UIFIND_ME_FIRST);
        }
        for (CControlUI* c : marked) {
            LPCTSTR text = provider ? provider->QueryControlText(c->GetName()) : nullptr;
            c->SetText(text ? text : c->GetSkinText().GetData());
        }
    }
}
