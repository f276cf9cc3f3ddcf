/*
 * Shows the disk sizes that a flash layout would give while the user changes it. The token poll
 * runs RefreshTarget, which reads the flash record of a newly selected target into targetInfo; the
 * choices and the slider go straight to UpdateSizes. Both paths meet there, where
 * ComputeFlashLayout turns the controls and the flash total into the two sizes. Nothing is written
 * to the token here: the outcome is the state of the controls when the dialog ends.
 */
#include "client/flash/custom_mass_storage_dialog.h"

#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/utils.h>

#include "client/flash/flash_layout_rule.h"
#include "client/size_texts.h"
#include "token/text.h"
#include "token/handle/token_handle.h"

namespace Varnock {
namespace {

constexpr uint64_t kMb = 1048576;

wxString WithSize(const wchar_t* format, const std::wstring& size) {
    return wxString::Format(format, size.c_str());
}

}  // namespace

// Deleting the item can lose the selection, so it is saved first and set again. The early return
// spares the control needless changes while the slider moves.
void SetChoiceItemText(wxChoice* choice, unsigned index, const wxString& text) {
    if (choice->GetString(index) == text) return;
    const int selection = choice->GetSelection();
    choice->Delete(index);
    choice->Insert(text, index);
    choice->SetSelection(selection);
}

wxCustomMassStorage::wxCustomMassStorage(wxWindow* parent, Token& master)
    : CustomMassStorage(parent, "Customize Built-in Flash Disk"), MasterDlg(*this, master) {
    SetTitle(ApplyTokenTermsW(GetTitle().ToStdWstring()));
    Layout();
    Fit();
    Centre(wxBOTH);
}

void wxCustomMassStorage::OnInitDialog(wxInitDialogEvent& event) {
    event.Skip();
    StartTokenPoll([this] { RefreshTarget(); }, nullptr, startupDiskChoice);
}

void wxCustomMassStorage::RefreshTarget() {
    wxBusyCursor busy;
    // The token work only reports what it found; the controls are touched after it has returned.
    enum Seen { kMasterGone, kSame, kRead };
    const Seen seen = TokenWork([&] {
        if (!masterToken->GetInfo(kInfoBasic).valid) return kMasterGone;
        Token& target = targetClient.token;
        // A target that still answers is not read again, so a poll without a change leaves the
        // sizes alone.
        if (target.GetInfo(kInfoBasic).valid) return kSame;
        // A GrandMaster lays out the flash of Masters, any other Master that of ordinary tokens.
        target.SelectFirstOfKind(isGrandMaster ? kTokenKindMaster : kTokenKindOrdinary);
        targetInfo = target.GetInfo(kInfoFlash);
        return kRead;
    });
    if (seen == kMasterGone) {
        EndOnce(wxID_OK);
        return;
    }
    if (seen == kSame) return;
    UpdateSizes();
}

void wxCustomMassStorage::UpdateSizes() {
    const bool custom = startupDiskChoice->GetSelection() != kStartupDefault;
    // The default startup disk has no share to choose. The slider must be back at 0 before it is
    // read below, as 0 gives the minimum disk.
    if (!custom) spaceAllocationSlider->SetValue(0);
    spaceAllocationSlider->Enable(custom);

    FlashLayoutRecord record;
    // With 10000 MB to share and the slider at 50, the startup part of 5000 is rounded down to
    // 4608, a multiple of 512, and 5392 is left for the encrypted disk. The level of 1 does not
    // affect the sizes.
    const uint32_t encrypted =
        ComputeFlashLayout(startupDiskChoice->GetSelection(), encryptedFlashChoice->GetSelection(), 1,
                           spaceAllocationSlider->GetValue(), targetInfo.flashTotal, record);
    // Widened before the product, since 4096 MB is already 2^32 bytes and would wrap in 32 bits.
    const std::wstring startupSize = FormatByteSize(static_cast<uint64_t>(record.startupSizeMb) * kMb);
    // Items 1 and 2 differ only in being writable, so they show the same size; item 0, the default
    // disk, keeps its text.
    SetChoiceItemText(startupDiskChoice, 1,
                      WithSize(L"Create custom read-only startup disk (%s)", startupSize));
    SetChoiceItemText(startupDiskChoice, 2,
                      WithSize(L"Create custom writable startup disk (%s)", startupSize));
    const std::wstring encryptedSize = FormatByteSize(encrypted * kMb);
    SetChoiceItemText(encryptedFlashChoice, 0,
                      WithSize(L"Create writable encrypted disk (%s)", encryptedSize));
    SetChoiceItemText(encryptedFlashChoice, 1,
                      WithSize(L"Create read-only encrypted disk (%s)", encryptedSize));
}

void wxCustomMassStorage::OnDiskChoice(wxCommandEvent&) {
    UpdateSizes();
}

void wxCustomMassStorage::OnAllocationScroll(wxScrollEvent&) {
    UpdateSizes();
}

void wxCustomMassStorage::OnOK(wxCommandEvent&) {
    EndModal(wxID_OK);
}

}  // namespace Varnock
