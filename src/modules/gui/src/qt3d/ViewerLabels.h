#pragma once

// Grid-relative offset of the marker labels: just below their marker (unit
// sphere frame).
constexpr double kLabelOffsetY = -0.6061199903488159;
