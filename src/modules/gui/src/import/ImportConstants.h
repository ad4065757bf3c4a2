#pragma once

#include <QString>

// The scan-source type whose coordinates are in millimetres.
constexpr int kSourceMillimetre = 13;

// The name ending of the workspace file that the import generates.
inline const QString kGeneratedWorkspace = QStringLiteral("_generatedByQuarvind.fws");
