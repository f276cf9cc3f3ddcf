// The Master's own list of token groups: new groups named from its free
// identifiers, renames in place, one group's requirement edited, names copied
// from another Master; written to the Master on OK. Ends with 5100 (written,
// or nothing changed) or 5101 (cancelled, closed, or no Master found).
#pragma once

#include <string>

#include "dialogs/layouts/create_groups.h"
#include "dialogs/layouts/edit_group.h"
#include "token/handle/token_handle.h"
#include "token/token_info.h"

namespace Varnock {

class wxCreateGroups : public CreateGroups {
public:
    wxCreateGroups(wxWindow* parent, Token& master);

    void OnInitDialog(wxInitDialogEvent& event) override;
    void OnEndLabelEdit(wxListEvent& event) override;
    void OnItemActivated(wxListEvent& event) override;
    void OnNewGroup(wxCommandEvent& event) override;
    void OnEditGroup(wxCommandEvent& event) override;
    void OnSyncGroupNames(wxCommandEvent& event) override;
    void OnOK(wxCommandEvent& event) override;
    void OnCancel(wxCommandEvent& event) override;

    // Rebuilds the rows from masterInfo, read again from the Master first
    // with `reload`; the number of named groups.
    int FillGroupList(bool reload);
    bool IsGroupNameTaken(const std::wstring& name) const;
    std::string MakeNewGroupName() const;
    // A name given to `row`; false (after saying why) when it is refused.
    // Without `keepRow` the row's label is set too. The row's own label is
    // accepted as no change at all.
    bool ApplyGroupRename(const wxString& name, long row, bool keepRow);

    TokenInfo masterInfo;
    Token* masterToken;
    bool groupsChanged = false;

private:
    // Once the dialog is painted: the Master's groups shown, or the dialog
    // ended when no Master is there.
    void ReadMaster();
    // A label edit still open is committed as OK would; false when its name
    // was refused (the edit then keeps the focus, its text selected).
    bool CommitOpenEdit();
    std::wstring Model() const;
};

// One group's name and verification requirement. 5100 when the editor's
// group was changed, 5101 otherwise (also when the index names no group).
class wxEditGroup : public EditGroup {
public:
    wxEditGroup(wxCreateGroups* editor, int groupIndex);

    void OnOK(wxCommandEvent& event) override;

    wxCreateGroups* editor;
    int groupIndex;

private:
    TokenGroup* Group() const;
};

}  // namespace Varnock
