// The busy cursor of a handler that works on a token or waits for a server.
// The error reporter and the feature check take the cursor down before their
// box: they end the innermost scope still showing, once, and that scope's
// end then leaves the count alone, so the cursor's count stays balanced.
#pragma once

namespace Varnock {

class BusyCursorScope {
public:
    BusyCursorScope();
    ~BusyCursorScope() { End(); }
    BusyCursorScope(const BusyCursorScope&) = delete;
    BusyCursorScope& operator=(const BusyCursorScope&) = delete;

    // Ends this scope's level now (at most once).
    void End();
    bool Showing() const { return showing_; }

private:
    bool showing_ = true;
    BusyCursorScope* outer_ = nullptr;
};

// Ends the innermost busy-cursor scope that still shows; false when none does.
bool EndInnermostBusyCursor();

}  // namespace Varnock
