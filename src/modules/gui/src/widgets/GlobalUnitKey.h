#pragma once

#include <QString>

// The configuration key of the program's length unit, which the metric
// fields and labels follow.
inline const QString GlobalUnitKey = QStringLiteral("GlobalUnit");
