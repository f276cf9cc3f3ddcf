// The two events the account dialogs exchange besides wx's own: a command
// (a button id, posted by a panel to its owner as if the owner's own button
// had been clicked) and a link activation of a link control.
#pragma once

#include <wx/event.h>

#include <string>

namespace Dlgkit {

// A command for the owner: GetId() is the command id.
wxDECLARE_EVENT(EVT_DLG_COMMAND, wxCommandEvent);

// One activated link: GetId() is the link control's id.
class LinkEvent : public wxCommandEvent {
public:
    LinkEvent(wxEventType type, int controlId, int index, std::wstring id, std::wstring href)
        : wxCommandEvent(type, controlId), index_(index), linkId_(std::move(id)), href_(std::move(href)) {}
    wxEvent* Clone() const override { return new LinkEvent(*this); }

    int Index() const { return index_; }                    // the link's place in the control, from 0
    const std::wstring& LinkId() const { return linkId_; }  // its id attribute
    const std::wstring& Href() const { return href_; }      // its href attribute

private:
    int index_;
    std::wstring linkId_;
    std::wstring href_;
};

// Sent by a link control on a click on a link or Return on its focused link.
wxDECLARE_EVENT(EVT_DLG_LINK, LinkEvent);

// Queues command `id` to `target`.
void PostCommand(wxEvtHandler* target, int id);

}  // namespace Dlgkit
