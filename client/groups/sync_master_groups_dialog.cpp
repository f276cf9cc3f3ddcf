/*
 * Finds a second Master and copies its group names into the group editor's working copy. The first
 * read waits until the dialog is painted; after that a timer looks for reader changes and reads
 * again when there is one. Each read runs on a worker, and its result sets the count and decides
 * whether Synchronize can be pressed.
 */
#include "client/groups/sync_master_groups_dialog.h"

#include "client/groups/group_list_dialog.h"
#include "client/groups/group_name_rules.h"
#include "client/master/master_dialog.h"
#include "dialogs/dlgkit/worker.h"
#include "dialogs/manners/first_paint.h"
#include "token/text.h"
#include "token/handle/token_handle.h"
#include "token/token_list.h"

namespace Varnock {
namespace {

constexpr int kSourceTextWidth = 285;
constexpr int kMastersAndGrandMasters = 1;

}  // namespace

wxSyncMasterGroups::wxSyncMasterGroups(wxCreateGroups* editorDialog)
    : SyncMasterGroups(editorDialog, "Synchronize Master Group Names"), editor(editorDialog) {
    SetTitle(ApplyTokenTermsW(GetTitle().ToStdWstring()));
    Layout();
    Fit();
    RewrapText(sourceText, kReadingTokensText, kSourceTextWidth);
    countText->SetLabelText(wxString());
    synchronizeButton->Enable(false);
    Fit();
    Centre(wxBOTH);
    // The tokens are read once the dialog is on screen, on a worker.
    DialogManners::AfterFirstPaint(*this, [this] {
        if (!IsShown()) return;
        RefreshSource(true);
        // Started after the first read, which has set the change counter the looks go by.
        poll_.Start(kMasterPollMs, wxTIMER_CONTINUOUS);
        cancelButton->SetFocus();
    });
}

wxSyncMasterGroups::~wxSyncMasterGroups() {
    poll_.Stop();
}

void wxSyncMasterGroups::Look() {
    // Not while its own read runs: the look would wait for the Master's handle.
    if (reading_) return;
    if (editor->masterToken->WaitForReaderChange(changeCounter_, 0)) RefreshSource(false);
}

void wxSyncMasterGroups::RefreshSource(bool first) {
    reading_ = true;
    Dlgkit::RunWhileBusy(
        [&] {
            // The answer is dropped, as the read follows anyway. Taking the counter before listing
            // the tokens lets a change during the read show at the next look.
            if (first) editor->masterToken->WaitForReaderChange(changeCounter_, 0);
            // A handle of its own: the Master being edited stays selected in the editor's.
            Token source;
            for (const TokenListEntry& entry : EnumerateTokens(kMastersAndGrandMasters)) {
                // The first token other than the Master being edited becomes the source; further
                // ones are not looked at.
                if (!(entry.id == editor->masterInfo.appletId)) {
                    source.SelectById(entry.id);
                    break;
                }
            }
            sourceInfo = source.GetInfo(kInfoDescription | kInfoGroups);
            return 0;
        },
        this);
    reading_ = false;
    std::wstring plain;
    if (sourceInfo.valid) {
        plain = Utf8ToWide(sourceInfo.displayText);
        const int count = SyncableGroupCount(sourceInfo.namedGroups, editor->masterInfo.namedGroups,
                                             editor->masterInfo.unnamedGroups);
        countText->SetLabelText(wxString::Format("%d", count));
        // A Master with no matching identifiers is shown with 0, and Synchronize stays disabled.
        synchronizeButton->Enable(count > 0);
    } else {
        plain = L"Please connect a different Master now...";
        countText->SetLabelText("None");
        synchronizeButton->Enable(false);
    }
    RewrapText(sourceText, plain, kSourceTextWidth);
    Layout();
    Refresh();
    Fit();
}

void wxSyncMasterGroups::OnSynchronize(wxCommandEvent&) {
    TakeOverGroupNames(sourceInfo.namedGroups, editor->masterInfo.namedGroups,
                       editor->masterInfo.unnamedGroups);
    // Rebuilding the rows clears the editor's groupsChanged; OnSyncGroupNames raises it again on
    // wxID_OK.
    editor->FillGroupList(false);
    poll_.Stop();
    EndModal(wxID_OK);
}

}  // namespace Varnock
