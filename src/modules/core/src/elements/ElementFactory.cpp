#include "elements/ElementFactory.h"

#include "elements/Element.h"
#include "elements/ElementTypeTable.h"

#include <QDebug>

std::shared_ptr<ElementFactory> ElementFactory::getInstance()
{
    // Function-local static: initialised once, thread-safe since C++11.
    static const std::shared_ptr<ElementFactory> instance = std::make_shared<ElementFactory>();
    return instance;
}

std::shared_ptr<Element> ElementFactory::createElement(int code) const
{
    const ElementTypeInfo *row = ElementTypeTable::find(code);
    if (!row || !row->create) {
        qDebug().nospace().noquote() << "ElementFactory::createElement" << " By Type " << Element::typeToString(code);
        qWarning().nospace().noquote() << " Error: Element type " << code << " not defined in factory";
        return nullptr;
    }
    QString layer = QStringLiteral("QuarvindLayer");
    if (row->layerSuffix) {
        layer = QStringLiteral("Quarvind") + QString::fromLatin1(row->layerSuffix);
    }
    std::shared_ptr<Element> element = row->create();
    if (!element) {
        return nullptr;
    }
    if (row->iconPath && row->iconPath[0] != '\0') {
        element->setIconPath(QString::fromLatin1(row->iconPath));
    }
    element->setType(code);
    element->setCadLayer(layer);
    return element;
}

std::shared_ptr<Element> ElementFactory::createElement(const QString &key) const
{
    const int code = ElementTypeTable::codeOfKey(key);
    if (code == 0) {
        qWarning().nospace().noquote() << "ElementFactory::createElement" << " By String " << key;
        return nullptr;
    }
    return createElement(code);
}
