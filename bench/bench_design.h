#pragma once

#include "base/coil_design.h"
#include "base/field_grid.h"
#include "field/grid_layout.h"

namespace orvalix {

// The design every benchmark runs on, laid onto its grid.
struct Design {
    CoilDesign answers;
    GridLayout layout;
    FieldGrid grid;
};

// A terminated coil with a sphere in a room of 200 x 250 cm, laid onto a grid of
// about `array_size` squared cells through the program's own scaling and painting.
Design make_design(int array_size);

// The design pre-relaxed so that the field is not all zeros; built once per size.
const Design& relaxed_design(int array_size);

} // namespace orvalix
