// Copies group names (and requirements) from a second Master plugged in into
// the group editor's working copy; nothing is written to a token here.
// 5100 after Synchronize, 5101 on Cancel or the close box.
#pragma once

#include <wx/timer.h>

#include <cstdint>

#include "dialogs/layouts/sync_master_groups.h"
#include "token/token_info.h"

namespace Varnock {

class wxCreateGroups;

class wxSyncMasterGroups : public SyncMasterGroups {
public:
    explicit wxSyncMasterGroups(wxCreateGroups* editor);
    ~wxSyncMasterGroups() override;

    void OnSynchronize(wxCommandEvent& event) override;

    wxCreateGroups* editor;
    TokenInfo sourceInfo;

private:
    class Poll : public wxTimer {
    public:
        explicit Poll(wxSyncMasterGroups& owner) : owner_(owner) {}
        void Notify() override { owner_.Look(); }

    private:
        wxSyncMasterGroups& owner_;
    };

    void Look();
    // Reads the other Master on a worker (with the change counter, the
    // first time), then shows it.
    void RefreshSource(bool first);

    Poll poll_{*this};
    int32_t changeCounter_ = 0;
    bool reading_ = false;
};

}  // namespace Varnock
