#pragma once

// Style colour numbers of the sphere and target markers' fill, plain and
// selected.
constexpr int kFillColour = 33;
constexpr int kSelectedFillColour = 34;
