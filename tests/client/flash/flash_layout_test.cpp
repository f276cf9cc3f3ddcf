/*
 * Checks how a token's flash is divided between the startup disk and the encrypted disk, and how
 * the result enters a request to the token. ComputeFlashLayout fills a record with the startup
 * size and the attribute bytes and returns the encrypted size. SetRequestFlashLayout then copies
 * the record into the request. Sizes are in MB, and the functions work on plain values, so no
 * token is needed.
 */
#include <gtest/gtest.h>

#include "client/flash/flash_layout_rule.h"
#include "token/master/operation_request.h"

namespace {

using Varnock::ComputeFlashLayout;
using Varnock::FlashLayoutRecord;

TEST(FlashLayout, SharesTheFlash) {
    struct Case {
        const char* name;
        // Any startup other than 0 is a custom one and costs 64 MB before the sharing. Half of
        // 4096 is thus taken from 4032: 2016, rounded down to 1536, with 2496 left for the
        // encrypted disk.
        int startup, encrypted, level, percent;
        uint32_t size;
        // A share under 512 becomes 64, and a share of everything is cut to leave 64 for the
        // encrypted disk, without rounding: 4032 - 64 = 3968.
        uint32_t startupMb, encryptedMb;
        // The startup attribute is 128 except for startup 2, where it is 0. The encrypted
        // attribute is the level, or 128 when encrypted is 1.
        uint8_t startupAttribute, encryptedAttribute;
    } cases[] = {
        {"default startup disk", 0, 0, 1, 0, 4096, 64, 4032, 128, 1},
        {"half, rounded down to 512", 1, 0, 1, 50, 4096, 1536, 2496, 128, 1},
        {"a share below 512 gives the minimum", 1, 0, 1, 10, 4096, 64, 3968, 128, 1},
        {"all to the writable startup disk", 2, 1, 9, 100, 4096, 3968, 64, 0, 128},
        {"occasional online level on the encrypted disk", 1, 0, 17, 75, 7680, 5632, 1984, 128, 17},
        {"custom startup leaves less than 64", 1, 0, 1, 0, 127, 0, 0, 128, 1},
        {"small flash, default startup", 0, 0, 1, 0, 100, 64, 36, 128, 1},
        // The 64 MB edge: a flash of 64 has room for the default startup disk only.
        {"63 MB: nothing", 0, 0, 1, 0, 63, 0, 0, 128, 1},
        {"64 MB: the startup disk, no encrypted space", 0, 0, 1, 0, 64, 64, 0, 128, 1},
        {"64 MB, all to the startup disk", 0, 0, 1, 100, 64, 0, 64, 128, 1},
        {"custom startup on 127 MB vs 128 MB", 1, 0, 1, 0, 128, 64, 0, 128, 1},
        // The 512 MB edge of a share.
        {"share 511 gives the minimum", 0, 0, 1, 1, 51100, 64, 51036, 128, 1},
        {"share 512 is taken", 0, 0, 1, 1, 51200, 512, 50688, 128, 1},
        {"share 1023 rounds to 512", 0, 0, 1, 1, 102300, 512, 101788, 128, 1},
        {"no flash", 2, 1, 9, 50, 0, 0, 0, 0, 128},
        {"percent above 100 taken as 100", 0, 0, 1, 250, 4096, 4032, 64, 128, 1},
        {"negative percent taken as 0", 1, 0, 1, -5, 4096, 64, 3968, 128, 1},
    };
    for (const Case& c : cases) {
        FlashLayoutRecord record;
        const uint32_t encrypted = ComputeFlashLayout(c.startup, c.encrypted, static_cast<uint8_t>(c.level),
                                                      c.percent, c.size, record);
        EXPECT_EQ(c.encryptedMb, encrypted) << c.name;
        EXPECT_EQ(c.startupMb, static_cast<uint32_t>(record.startupSizeMb)) << c.name;
        EXPECT_EQ(c.startup != 0 ? 1 : 0, record.customStartup) << c.name;
        EXPECT_EQ(c.startupAttribute, record.startupAttribute) << c.name;
        // The level is kept in the record even where the encrypted attribute is 128 and does not
        // show it.
        EXPECT_EQ(c.level, record.levelByte) << c.name;
        EXPECT_EQ(c.encryptedAttribute, record.encryptedAttribute) << c.name;
    }
}

TEST(FlashLayout, HugeFlashDoesNotWrap) {
    // 50 TB in MB: a 32-bit product of the share would wrap.
    FlashLayoutRecord record;
    // 52,428,800 MB times 50 is 2,621,440,000, more than a signed 32-bit number holds. Half the
    // size is a multiple of 512, so rounding takes nothing away.
    const uint32_t size = 50u * 1024 * 1024;
    const uint32_t encrypted = ComputeFlashLayout(0, 0, 1, 50, size, record);
    EXPECT_EQ(size / 2u, static_cast<uint32_t>(record.startupSizeMb));
    EXPECT_EQ(size - size / 2u, encrypted);
}

TEST(FlashLayout, RequestCarriesTheRecord) {
    FlashLayoutRecord record;
    // These inputs give 0, 17 and 128 for the three attributes, so two of them swapped in the
    // request would be noticed.
    ComputeFlashLayout(2, 1, 17, 100, 4096, record);
    Varnock::TokenOperationRequest request;
    Varnock::SetRequestFlashLayout(request, record);
    EXPECT_EQ(1, request.flashGiven);
    EXPECT_EQ(1, request.newLayout);
    // The startup disk's size, 4096 - 64 - 64, goes into this field.
    EXPECT_EQ(3968, request.privateSizeMib);
    EXPECT_EQ(0, request.flashAttribute1);
    EXPECT_EQ(17, request.flashAttribute2);
    EXPECT_EQ(128, request.flashAttribute3);
}

}  // namespace
