/*
 * Counts idle seconds and steps the progress position; the callers' timers act on the results.
 */
#include "app/sign_in_clock.h"

namespace App {

IdleAction IdleTick(SignInState& state) {
    ++state.idle_seconds;
    ++state.error_seconds;
    if (state.signed_in) {
        int limit = state.student_signed_in ? kStudentIdleLimit : kTokenIdleLimit;
        return state.idle_seconds >= limit ? IdleAction::kSignOut : IdleAction::kNone;
    }
    // Both counters must pass 10, so the eleventh tick after ErrorShown is the earliest that
    // clears.
    return state.idle_seconds > kErrorWipeAfter && state.error_seconds > kErrorWipeAfter
               ? IdleAction::kClearError
               : IdleAction::kNone;
}

void ErrorShown(SignInState& state) {
    state.error_seconds = 0;
}

int ProgressWaitStep(int position) {
    // 950 still steps to 951, where the bar then holds.
    if (position > 950) return position;
    return position + (position <= 600 ? 10 : 1);
}

int ProgressFinishStep(int position) {
    // From 400, three ticks give 998, 999 and 1000.
    if (position < 997) position = 997;
    return position < kProgressRange ? position + 1 : kProgressRange;
}

}  // namespace App
