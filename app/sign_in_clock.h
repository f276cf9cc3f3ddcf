// The main window's clock: the idle limits of a sign-in, the wiping of a
// stale sign-in error, and the arithmetic of the thin progress bar. Pure
// state and decisions; the window's timers call them and act.
#pragma once

namespace App {

// Window timer ids.
inline constexpr int kIdleTimer = 10;             // every 1000 ms, the window's whole life
inline constexpr int kPageProgressTimer = 11;     // 100 ms, until the browser is no longer busy
inline constexpr int kRequestProgressTimer = 12;  // 100 ms, until the request is done
inline constexpr int kWelcomeTimer = 13;          // 100 ms, once
inline constexpr int kIdleTimerMs = 1000;
inline constexpr int kProgressTimerMs = 100;
inline constexpr int kWelcomeTimerMs = 100;

inline constexpr int kTokenIdleLimit = 1800;    // seconds, signed in through the token
inline constexpr int kStudentIdleLimit = 3600;  // seconds, signed in as a student
inline constexpr int kErrorWipeAfter = 10;      // an error text goes once more seconds passed

inline constexpr int kProgressRange = 1000;

// The sign-in members of the main window.
struct SignInState {
    bool signed_in = false;
    bool student_signed_in = false;
    bool request_done = false;
    int idle_seconds = 0;
    int error_seconds = 0;   // since the panel's error text was last set
    int progress_timer = 0;  // 11, 12 or 0
};

enum class IdleAction { kNone, kSignOut, kClearError };

// One tick of the idle clock: counts the second and says what to do.
IdleAction IdleTick(SignInState& state);
// The panel shows a new error text: it stays as long as any other, however
// long the panel was idle before.
void ErrorShown(SignInState& state);

// One 100 ms tick while the load or request goes on: 10 per tick up to 600,
// then 1 per tick, holding above 950.
int ProgressWaitStep(int position);
// One tick of the finish: at least 997, then 1 per tick; the bar is complete
// at kProgressRange (three ticks from anywhere below 997).
int ProgressFinishStep(int position);

}  // namespace App
