/*
 * Turns parsed markup into positioned pieces of text and uses that one list for painting, hit
 * testing and locating links. SetLabel, SetFont and a resize rebuild the list through Relayout, so
 * markup and pieces stay in step. Mouse and key handlers reduce input to a link index and hand it
 * to ActivateLink, which sends the event before it returns. Create has to succeed first, because
 * measuring text needs the window's font and a device context.
 */
#include "dialogs/dlgkit/link_control.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#include "dialogs/dlgkit/events.h"

namespace Dlgkit {
namespace {

const wxColour kLinkColour(0, 102, 204);

}  // namespace

bool LinkControl::Create(wxWindow* parent, int id, const wxString& markup, const wxPoint& pos,
                         const wxSize& size, bool rightAligned) {
    if (!wxControl::Create(parent, id, pos, size, wxBORDER_NONE | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE))
        return false;
    rightAligned_ = rightAligned;
    // The buffered paint DC used in OnPaint requires this style; the background is then drawn
    // there and nowhere else.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &LinkControl::OnPaint, this);
    Bind(wxEVT_SIZE, &LinkControl::OnSize, this);
    Bind(wxEVT_MOTION, &LinkControl::OnMotion, this);
    Bind(wxEVT_LEFT_DOWN, &LinkControl::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &LinkControl::OnLeftUp, this);
    Bind(wxEVT_KEY_DOWN, &LinkControl::OnKeyDown, this);
    Bind(wxEVT_SET_FOCUS, &LinkControl::OnFocus, this);
    Bind(wxEVT_KILL_FOCUS, &LinkControl::OnFocus, this);
    // Comes last because it lays out the text, which needs the created window and rightAligned_
    // already set.
    SetLabel(markup);
    return true;
}

void LinkControl::SetLabel(const wxString& markup) {
    markupText_ = markup;
    markup_ = ParseLinkMarkup(markup.ToStdWstring());
    // Old indexes may not exist in the new markup. Focus therefore returns to the first link, or
    // to none, and a press still in progress is forgotten.
    focusedLink_ = markup_.links.empty() ? -1 : 0;
    pressedLink_ = -1;
    InvalidateBestSize();
    Relayout();
}

bool LinkControl::SetFont(const wxFont& font) {
    bool changed = wxControl::SetFont(font);
    InvalidateBestSize();
    Relayout();
    return changed;
}

// Places words greedily: a word stays on the current line unless its visible part would pass
// `width`. A width of 0 turns wrapping off, leaving only the line breaks written in the text;
// DoGetBestSize relies on that.
std::vector<LinkControl::Piece> LinkControl::LayOut(int width) const {
    std::vector<Piece> pieces;
    wxClientDC dc(const_cast<LinkControl*>(this));
    dc.SetFont(GetFont());
    const int lineHeight = dc.GetCharHeight();
    int x = 0;
    int y = 0;
    std::vector<size_t> lineStarts{0};
    auto newLine = [&] {
        x = 0;
        y += lineHeight;
        // Records the index of the next piece, so a line is the range from its start to the
        // following start. Two equal starts mean an empty line.
        lineStarts.push_back(pieces.size());
    };
    for (const LinkMarkupRun& run : markup_.runs) {
        const std::wstring& text = run.text;
        size_t i = 0;
        while (i < text.size()) {
            if (text[i] == L'\n' || text[i] == L'\r') {
                // LF, CR, CR LF and LF CR are one break each.
                wchar_t other = text[i] == L'\n' ? L'\r' : L'\n';
                i += (i + 1 < text.size() && text[i + 1] == other) ? 2 : 1;
                newLine();
                continue;
            }
            // A word with the blanks after it.
            size_t end = i;
            while (end < text.size() && text[end] != L' ' && text[end] != L'\n' && text[end] != L'\r') ++end;
            while (end < text.size() && text[end] == L' ') ++end;
            wxString word(text.substr(i, end - i));
            wxString visible = wxString(word).Trim(true);
            int wordWidth = dc.GetTextExtent(visible).GetWidth();
            // Only the trimmed width has to fit; trailing blanks may hang over the edge. With
            // width 100 and x at 60, a word of 38 plus a 4-pixel blank stays (98), x becomes 102,
            // and the next visible word wraps. The x > 0 test keeps a word wider than the control
            // from leaving an empty line before it.
            if (x > 0 && width > 0 && x + wordWidth > width) newLine();
            int fullWidth = dc.GetTextExtent(word).GetWidth();
            pieces.push_back({word, run.link, wxRect(x, y, fullWidth, lineHeight)});
            x += fullWidth;
            i = end;
        }
    }
    if (rightAligned_ && width > 0) {
        // A closing entry gives the last line an end like the others.
        lineStarts.push_back(pieces.size());
        for (size_t l = 0; l + 1 < lineStarts.size(); ++l) {
            size_t first = lineStarts[l];
            size_t last = lineStarts[l + 1];
            if (first == last) continue;
            const Piece& end = pieces[last - 1];
            // Trailing blanks are left out, so the last letter meets the right edge: with width
            // 100 and 70 pixels used, the whole line moves by 30. A line wider than the control
            // gets a negative shift and loses its start, not its end.
            int used = end.rect.GetX() + dc.GetTextExtent(wxString(end.text).Trim(true)).GetWidth();
            int shift = width - used;
            for (size_t p = first; p < last; ++p) pieces[p].rect.Offset(shift, 0);
        }
    }
    return pieces;
}

int LinkControl::TextHeightFor(int width) const {
    std::vector<Piece> pieces = LayOut(width);
    wxClientDC dc(const_cast<LinkControl*>(this));
    dc.SetFont(GetFont());
    if (pieces.empty()) return dc.GetCharHeight();
    // GetBottom is inclusive: one line of height 15 has its bottom at 14, hence the 1. Breaks
    // after the last piece add no height.
    return pieces.back().rect.GetBottom() + 1;
}

wxSize LinkControl::DoGetBestSize() const {
    std::vector<Piece> pieces = LayOut(0);
    int width = 0;
    for (const Piece& piece : pieces) width = std::max(width, piece.rect.GetRight() + 1);
    return wxSize(width, TextHeightFor(0));
}

void LinkControl::Relayout() {
    pieces_ = LayOut(GetClientSize().GetWidth());
    Refresh();
}

wxRect LinkControl::LinkRect(int index) const {
    for (const Piece& piece : pieces_)
        if (piece.link == index) return piece.rect;
    return {};
}

int LinkControl::LinkAt(const wxPoint& point) const {
    // A piece's rectangle includes its trailing blanks, so the gaps between the words of a link
    // count as the link.
    for (const Piece& piece : pieces_)
        if (piece.link >= 0 && piece.rect.Contains(point)) return piece.link;
    return -1;
}

void LinkControl::ActivateLink(int index) {
    // Also absorbs the -1 that HandleKey passes when the control has no links.
    if (index < 0 || index >= static_cast<int>(markup_.links.size())) return;
    const LinkMarkupItem& item = markup_.links[index];
    LinkEvent event(EVT_DLG_LINK, GetId(), index, item.id, item.href);
    event.SetEventObject(this);
    HandleWindowEvent(event);
}

void LinkControl::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    wxWindow* parent = GetParent();
    dc.SetBackground(wxBrush(parent != nullptr ? parent->GetBackgroundColour() : GetBackgroundColour()));
    dc.Clear();
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    wxFont plain = GetFont();
    wxFont underlined = plain;
    underlined.SetUnderlined(true);
    // Looks at the control's own state only, so disabling a parent window does not turn the text
    // grey.
    const bool enabled = IsThisEnabled();
    const wxColour grey = wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
    for (size_t i = 0; i < pieces_.size(); ++i) {
        const Piece& piece = pieces_[i];
        bool link = piece.link >= 0;
        dc.SetFont(link ? underlined : plain);
        dc.SetTextForeground(!enabled ? grey : link ? kLinkColour : GetForegroundColour());
        // A link is underlined from its first to its last letter, across the
        // blanks between its words on one line.
        bool continues = i + 1 < pieces_.size() && pieces_[i + 1].link == piece.link &&
                         pieces_[i + 1].rect.GetY() == piece.rect.GetY();
        wxString word = link && !continues ? wxString(piece.text).Trim(true) : piece.text;
        dc.DrawText(word, piece.rect.GetPosition());
    }
    if (HasFocus() && focusedLink_ >= 0) {
        wxRect box;
        // All pieces of the link are joined into one box; a link wrapped over two lines gets a
        // single rectangle around both.
        for (const Piece& piece : pieces_)
            if (piece.link == focusedLink_) box = box.IsEmpty() ? piece.rect : box.Union(piece.rect);
        if (!box.IsEmpty()) wxRendererNative::Get().DrawFocusRect(this, dc, box);
    }
}

void LinkControl::OnSize(wxSizeEvent& event) {
    Relayout();
    event.Skip();
}

void LinkControl::OnMotion(wxMouseEvent& event) {
    SetCursor(LinkAt(event.GetPosition()) >= 0 ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
    event.Skip();
}

void LinkControl::OnLeftDown(wxMouseEvent& event) {
    pressedLink_ = LinkAt(event.GetPosition());
    if (pressedLink_ >= 0) {
        focusedLink_ = pressedLink_;
        SetFocus();
        Refresh();
    }
    event.Skip();
}

void LinkControl::OnLeftUp(wxMouseEvent& event) {
    int link = LinkAt(event.GetPosition());
    int pressed = pressedLink_;
    // Cleared before the link is activated, so events processed while its handler runs find no
    // press pending. Activation needs press and release on the same link.
    pressedLink_ = -1;
    if (link >= 0 && link == pressed) ActivateLink(link);
    event.Skip();
}

bool LinkControl::HandleKey(int keyCode, bool shift) {
    const int count = static_cast<int>(markup_.links.size());
    switch (keyCode) {
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
        case WXK_SPACE:
            ActivateLink(focusedLink_);
            return true;
        case WXK_TAB: {
            // With three links Tab goes from 0 to 1 to 2, then 3 equals the count and the key is
            // refused. Shift+Tab on link 0 gives -1 and is refused too, as is either direction
            // without links.
            int next = focusedLink_ + (shift ? -1 : 1);
            if (next < 0 || next >= count) return false;  // on to the next control
            focusedLink_ = next;
            Refresh();
            return true;
        }
        default:
            return false;
    }
}

void LinkControl::OnKeyDown(wxKeyEvent& event) {
    if (!HandleKey(event.GetKeyCode(), event.ShiftDown())) event.Skip();
}

// Serves both gaining and losing focus: OnPaint asks HasFocus itself, so a repaint is enough to
// draw or remove the rectangle.
void LinkControl::OnFocus(wxFocusEvent& event) {
    Refresh();
    event.Skip();
}

}  // namespace Dlgkit
