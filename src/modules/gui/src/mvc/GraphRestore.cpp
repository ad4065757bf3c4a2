/*
 * Keeps the type tag that the derived records set in their constructors and turns it into a
 * translated word.
 */
#include "mvc/GraphRestore.h"

#include <QCoreApplication>

GraphRestore::~GraphRestore() = default;

int GraphRestore::getType() const
{
    return type;
}

void GraphRestore::setType(int newType)
{
    type = newType;
}

QString GraphRestore::typeName() const
{
    switch (type) {
    case None: return QCoreApplication::translate("GraphRestore", "None");
    case Add: return QCoreApplication::translate("GraphRestore", "Add");
    case Remove: return QCoreApplication::translate("GraphRestore", "Remove");
    case Change: return QCoreApplication::translate("GraphRestore", "Change");
    // setType accepts a plain int, so a value outside the enum, such as 7, ends here.
    default: return QCoreApplication::translate("GraphRestore", "Unknown");
    }
}
