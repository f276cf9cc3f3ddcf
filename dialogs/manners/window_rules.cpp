/*
 * Stateless integer arithmetic on rectangles and character counts; neither function touches a
 * window.
 */
#include "dialogs/manners/window_rules.h"

#include <algorithm>

namespace DialogManners {

wxPoint CentredOver(const wxRect& owner, const wxSize& size, const wxRect& work) {
    wxPoint corner(owner.x + (owner.width - size.x) / 2, owner.y + (owner.height - size.y) / 2);
    // The outer max wins when size exceeds work. GetRight() is the last pixel inside, hence the +
    // 1.
    corner.x = std::max(work.x, std::min(corner.x, work.GetRight() + 1 - size.x));
    corner.y = std::max(work.y, std::min(corner.y, work.GetBottom() + 1 - size.y));
    return corner;
}

size_t PasteRoom(size_t limit, size_t length, size_t selected, size_t pasted) {
    if (limit == 0) return pasted;
    // The min stops the unsigned subtraction from wrapping. Limit 8, length 6, selected 2: 4 are
    // kept, 4 more fit.
    const size_t kept = length - std::min(selected, length);
    return kept >= limit ? 0 : std::min(pasted, limit - kept);
}

}  // namespace DialogManners
