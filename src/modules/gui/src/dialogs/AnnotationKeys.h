#pragma once

#include <QString>

// The configuration key of the last annotation file's folder.
inline const QString kQvpPathKey = QStringLiteral("QVPPath");
