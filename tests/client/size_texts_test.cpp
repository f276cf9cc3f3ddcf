#include "client/size_texts.h"

#include <gtest/gtest.h>

namespace {

constexpr uint64_t KB = 1024, MB = KB * 1024, GB = MB * 1024, TB = GB * 1024, PB = TB * 1024;

TEST(SizeTexts, ByteSizeAtEveryBound) {
    struct Case {
        uint64_t bytes;
        const wchar_t* text;
    } cases[] = {
        {0, L"0 KB"},
        {1, L"1 KB"},
        {512, L"1 KB"},
        {1023, L"1 KB"},
        {1024, L"1 KB"},
        {2047, L"1 KB"},
        {MB, L"1024 KB"},
        {MB + 1, L"1.0 MB"},
        {64 * MB, L"64.0 MB"},
        {99 * MB, L"99.0 MB"},
        {99 * MB + 1, L"99 MB"},
        {GB, L"1024 MB"},
        {GB + 1, L"1.0 GB"},
        {1536 * MB, L"1.5 GB"},
        {2496 * MB, L"2.4 GB"},
        {4032 * MB, L"3.9 GB"},
        {99 * GB, L"99.0 GB"},
        {99 * GB + 1, L"99 GB"},
        {TB, L"1024 GB"},
        {TB + 1, L"1.0 TB"},
        {99 * TB, L"99.0 TB"},
        {99 * TB + 1, L"99 TB"},
        {PB, L"1024 TB"},
        {PB + 1, L"1.0 PB"},
        {99 * PB, L"99.0 PB"},
        {99 * PB + 1, L"99 PB"},
        {UINT64_MAX, L"16383 PB"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, Varnock::FormatByteSize(c.bytes)) << c.bytes;
}

TEST(SizeTexts, AccessLevels) {
    struct Case {
        uint32_t level;
        const wchar_t* text;
    } cases[] = {{0, L"None"},      {1, L"Read-Only"}, {2, L"Read/Write"},    {3, L"Manager"},
                 {255, L"Manager"}, {0x100, L"None"},  {0x102, L"Read/Write"}};
    for (const Case& c : cases) EXPECT_EQ(c.text, Varnock::AccessLevelText(c.level)) << c.level;
}

TEST(SizeTexts, Thousands) {
    struct Case {
        uint64_t value;
        const wchar_t* text;
    } cases[] = {{0, L"0"},
                 {999, L"999"},
                 {1000, L"1,000"},
                 {1001, L"1,001"},
                 {1234567, L"1,234,567"},
                 {1000000, L"1,000,000"},
                 {UINT64_MAX, L"18,446,744,073,709,551,615"}};
    for (const Case& c : cases) EXPECT_EQ(c.text, Varnock::FormatThousands(c.value)) << c.value;
}

}  // namespace
