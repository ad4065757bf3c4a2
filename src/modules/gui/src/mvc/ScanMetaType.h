#pragma once

#include <QMetaType>

#include <memory>

class ElementScan;

// A scan handle as a QVariant value (queued signals, item data).
Q_DECLARE_METATYPE(std::shared_ptr<ElementScan>)
