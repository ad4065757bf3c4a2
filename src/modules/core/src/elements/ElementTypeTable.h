#pragma once

#include "defs/ElementTypes.h"

#include <QString>
#include <QStringList>

#include <memory>

class Element;

// One row per element type code from qvdefs::TYPE_ABSTRACT to
// qvdefs::TYPE_GHM_INCLINOMETER: what the factory makes for the code, the text
// keys that name it in XML, its icon and CAD layer, and the names logs and the
// visibility editor show.
struct ElementTypeInfo {
    using Creator = std::shared_ptr<Element> (*)();

    int code;
    // Internal name (typeToString); null when the code has none.
    const char *name;
    // User-visible name before translation; null when the code has none.
    const char *displayName;
    // Constructs the element; null for codes that create nothing.
    Creator create;
    // Keys accepted by ElementFactory::createElement(QString), comma-separated.
    const char *keys;
    // Icon path relative to the style's image folder; empty for none.
    const char *iconPath;
    // Suffix after "Quarvind" of the CAD layer; null for the default layer.
    const char *layerSuffix;
    // Class the code stands for; null for codes that create nothing.
    const char *className;
};

namespace ElementTypeTable {

constexpr int FIRST_CODE = qvdefs::TYPE_ABSTRACT;
constexpr int LAST_CODE = qvdefs::TYPE_GHM_INCLINOMETER;

// Row of a code, or null outside FIRST_CODE..LAST_CODE.
const ElementTypeInfo *find(int code);
// Code of a text key (exact, case-sensitive), or 0 for an unknown key.
int codeOfKey(const QString &key);
} // namespace ElementTypeTable
