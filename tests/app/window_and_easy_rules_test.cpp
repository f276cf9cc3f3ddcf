// The main window's size rule and the easy sign-in checks.
#include <gtest/gtest.h>

#include "app/easy_sign_in_rules.h"
#include "app/window_shape.h"

namespace {

// The window is maximised when the work area is narrower than 1050 or lower than 750: 1049x900 is,
// 1050x750 exactly is not. The size stays 1050x750 in both cases.
TEST(WindowShape, SizeRuleOnAGivenWorkArea) {
    struct Case {
        int width;
        int height;
        bool maximise;
    };
    const Case cases[] = {
        {1024, 738, true}, {1920, 1040, false}, {1050, 750, false}, {1049, 900, true}, {1600, 749, true},
    };
    for (const Case& c : cases) {
        App::InitialShape shape = App::ChooseInitialShape(c.width, c.height);
        EXPECT_EQ(shape.width, 1050);
        EXPECT_EQ(shape.height, 750);
        EXPECT_EQ(shape.maximise, c.maximise) << c.width << "x" << c.height;
    }
}

// The fields stand in the order new user name, new password, its repeat, existing id, existing
// password. The first empty one is reported before the passwords are compared, so "a" against "b"
// with an empty id names the id. The comparison is case-sensitive, and a verdict about no single
// field carries -1.
TEST(EasySignInRules, ValidationTable) {
    using App::EasyCheck;
    struct Case {
        const char* name;
        App::EasyFields fields;
        EasyCheck check;
        int field;
    };
    const Case cases[] = {
        {"all empty", {L"", L"", L"", L"", L""}, EasyCheck::kEmptyField, App::kNewUserName},
        {"only existing password empty",
         {L"kim", L"pw", L"pw", L"T123", L""},
         EasyCheck::kEmptyField,
         App::kExistingPassword},
        {"repeat empty",
         {L"kim", L"pw", L"", L"T123", L"old"},
         EasyCheck::kEmptyField,
         App::kNewPasswordAgain},
        {"case differs", {L"kim", L"Secret", L"secret", L"T123", L"old"}, EasyCheck::kPasswordsDiffer, -1},
        {"empty before mismatch",
         {L"kim", L"a", L"b", L"", L"old"},
         EasyCheck::kEmptyField,
         App::kExistingId},
        {"good", {L"kim", L"s\u00e9cret", L"s\u00e9cret", L"T123", L"old"}, EasyCheck::kOk, -1},
    };
    for (const Case& c : cases) {
        App::EasyVerdict v = App::CheckEasySignIn(c.fields);
        EXPECT_EQ(v.check, c.check) << c.name;
        EXPECT_EQ(v.field, c.field) << c.name;
    }
    // The text for -1 is the fallback, so a field added without a text of its own fails here.
    for (int field = 0; field < App::kEasyFieldCount; ++field)
        EXPECT_STRNE(App::EasyEmptyFieldText(field), App::EasyEmptyFieldText(-1)) << field;
}

}  // namespace
