// Idle limits and the progress bar's arithmetic.
#include "app/sign_in_clock.h"

#include <gtest/gtest.h>

namespace {

using App::IdleAction;
using App::SignInState;

// Ticks the clock until it asks for something; returns the idle seconds then.
int SecondsUntilAction(SignInState state, IdleAction wanted, int limit = 10000) {
    for (int i = 0; i < limit; ++i) {
        if (App::IdleTick(state) == wanted) return state.idle_seconds;
    }
    return -1;
}

TEST(SignInClock, IdleLimits) {
    SignInState student{.signed_in = true, .student_signed_in = true};
    SignInState token{.signed_in = true};
    SignInState nobody;
    EXPECT_EQ(SecondsUntilAction(student, IdleAction::kSignOut), 3600);
    EXPECT_EQ(SecondsUntilAction(token, IdleAction::kSignOut), 1800);
    EXPECT_EQ(SecondsUntilAction(nobody, IdleAction::kClearError), 11);
    EXPECT_EQ(SecondsUntilAction(nobody, IdleAction::kSignOut), -1);

    SignInState late = student;
    late.idle_seconds = 3598;
    EXPECT_EQ(App::IdleTick(late), IdleAction::kNone);  // 3599: still signed in
    EXPECT_EQ(App::IdleTick(late), IdleAction::kSignOut);
}

// An error text goes once both the panel and the text itself are over ten seconds old.
TEST(SignInClock, ErrorWipeTable) {
    struct Case {
        const char* name;
        int idle;          // when the text is shown
        int errorSeconds;  // before it is shown
        int ticks;         // until the wipe
    };
    const Case cases[] = {
        {"after a sign-out", 0, 0, 11},
        {"after a long wait", 30, 30, 11},
        {"after an hour", 3600, 3600, 11},
        {"after five seconds", 5, 5, 11},
    };
    for (const Case& c : cases) {
        SignInState state{.idle_seconds = c.idle, .error_seconds = c.errorSeconds};
        App::ErrorShown(state);
        int ticks = 1;
        while (App::IdleTick(state) != IdleAction::kClearError && ticks < 100) ++ticks;
        EXPECT_EQ(ticks, c.ticks) << c.name;
    }
}

TEST(SignInClock, ProgressTable) {
    struct Case {
        const char* name;
        int position;
        int wait_step;
        int finish_step;
    };
    const Case cases[] = {
        {"start", 0, 10, 998},        {"below 600", 590, 600, 998},  {"at 600 still 10", 600, 610, 998},
        {"creeping", 610, 611, 998},  {"at 950", 950, 951, 998},     {"held at 951", 951, 951, 998},
        {"finishing", 997, 997, 998}, {"last tick", 999, 999, 1000}, {"complete", 1000, 1000, 1000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(App::ProgressWaitStep(c.position), c.wait_step) << c.name;
        EXPECT_EQ(App::ProgressFinishStep(c.position), c.finish_step) << c.name;
    }
}

TEST(SignInClock, BarFillsTo600InSixSecondsAndHoldsAt951) {
    int position = 0;
    int ticks = 0;
    while (position < 600) {
        position = App::ProgressWaitStep(position);
        ++ticks;
    }
    EXPECT_EQ(ticks, 60);
    while (position != App::ProgressWaitStep(position)) {
        position = App::ProgressWaitStep(position);
        ++ticks;
    }
    EXPECT_EQ(position, 951);
    EXPECT_EQ(ticks, 60 + 1 + 341);  // the step at 600 is still 10, then 1 per tick

    // Finishing from any point takes three ticks.
    for (int start : {0, 300, 951}) {
        int p = start;
        int finish = 0;
        while (p < App::kProgressRange) {
            p = App::ProgressFinishStep(p);
            ++finish;
        }
        EXPECT_EQ(finish, 3) << start;
    }
}

}  // namespace
