#include "client/groups/sync_master_groups_dialog.h"

#include "client/groups/group_list_dialog.h"
#include "client/groups/group_name_rules.h"
#include "client/master/master_dialog.h"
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
    Centre(wxBOTH);
    editor->masterToken->WaitForReaderChange(changeCounter_, 0);
    RefreshSource();
    poll_.Start(kMasterPollMs, wxTIMER_CONTINUOUS);
}

wxSyncMasterGroups::~wxSyncMasterGroups() {
    poll_.Stop();
}

void wxSyncMasterGroups::Look() {
    if (editor->masterToken->WaitForReaderChange(changeCounter_, 0)) RefreshSource();
}

void wxSyncMasterGroups::RefreshSource() {
    // A handle of its own: the Master being edited stays selected in the editor's.
    Token source;
    for (const TokenListEntry& entry : EnumerateTokens(kMastersAndGrandMasters)) {
        if (!(entry.id == editor->masterInfo.appletId)) {
            source.SelectById(entry.id);
            break;
        }
    }
    sourceInfo = source.GetInfo(kInfoDescription | kInfoGroups);
    std::wstring plain;
    if (sourceInfo.valid) {
        plain = Utf8ToWide(sourceInfo.displayText);
        const int count = SyncableGroupCount(sourceInfo.namedGroups, editor->masterInfo.namedGroups,
                                             editor->masterInfo.unnamedGroups);
        countText->SetLabelText(wxString::Format("%d", count));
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
    editor->FillGroupList(false);
    poll_.Stop();
    EndModal(wxID_OK);
}

}  // namespace Varnock
