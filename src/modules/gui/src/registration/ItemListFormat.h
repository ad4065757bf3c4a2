#pragma once

#include <QString>

// The MIME type of rows dragged between item views.
inline const QString kItemListFormat = QStringLiteral("application/x-qstandarditemmodeldatalist");
