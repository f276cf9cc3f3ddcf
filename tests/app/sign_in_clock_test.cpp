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
