/*
 * Sets the maximise flag: a 1050 x 750 work area still fits, 1049 x 750 does not.
 */
#include "app/window_shape.h"

namespace App {

InitialShape ChooseInitialShape(int work_area_width, int work_area_height) {
    InitialShape shape;
    shape.maximise = work_area_width < kInitialWidth || work_area_height < kInitialHeight;
    return shape;
}

}  // namespace App
