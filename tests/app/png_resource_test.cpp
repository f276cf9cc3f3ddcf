// The PNG images compiled into the program.
#include "app/png_resource.h"

#include <gtest/gtest.h>
#include <wx/image.h>

namespace {

// The ids and pixel sizes must follow the compiled images, so replacing one with another size
// means changing its row. The load is an ASSERT because the size of an image that failed to load
// says nothing.
TEST(LoadPngResource, EveryImageOfThePanelLoadsAtItsSize) {
    const struct {
        int id;
        int width;
        int height;
    } cases[] = {{142, 22, 21}, {143, 276, 26}, {144, 297, 42}, {155, 280, 24}};
    for (const auto& c : cases) {
        wxImage image;
        ASSERT_EQ(LoadPngResource(image, c.id), 1) << c.id;
        EXPECT_EQ(image.GetWidth(), c.width) << c.id;
        EXPECT_EQ(image.GetHeight(), c.height) << c.id;
        EXPECT_TRUE(image.HasAlpha()) << c.id;
    }
}

// The image starts out as 3 by 2, so a width still at 3 shows that the failed load did not clear
// or replace it.
TEST(LoadPngResource, UnknownIdLeavesTheImage) {
    wxImage image(3, 2);
    EXPECT_EQ(LoadPngResource(image, 9999), 0);
    EXPECT_EQ(image.GetWidth(), 3);
}

}  // namespace
