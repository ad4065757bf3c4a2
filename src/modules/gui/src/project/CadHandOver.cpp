#include "project/CadHandOver.h"

#include "config/ConfigFileHandler.h"
#include "elements/Element.h"

#include <QDebug>

// The writers come with the exports; until then the choice is made and
// logged, and nothing is handed over.
#if __has_include("PlugInExportDravel.h") && __has_include("PlugInExportQuintel.h") &&                                 \
                                                           __has_include("PlugInExportOstrun.h")
#include "PlugInExportDravel.h"
#include "PlugInExportOstrun.h"
#include "PlugInExportQuintel.h"
#define KV_HAS_CAD_WRITERS 1
#elif __has_include("plugins/PlugInExportDravel.h") && __has_include("plugins/PlugInExportQuintel.h") &&               \
                                                                     __has_include("plugins/PlugInExportOstrun.h")
#include "plugins/PlugInExportDravel.h"
#include "plugins/PlugInExportOstrun.h"
#include "plugins/PlugInExportQuintel.h"
#define KV_HAS_CAD_WRITERS 1
#else
#define KV_HAS_CAD_WRITERS 0
#endif

namespace cadhandover {

namespace {

bool connectorOn()
{
    return ConfigFileHandler::getInstance()->getBool(QStringLiteral("ConnectCADQuarvind"), true);
}

} // namespace

Writer forCreated(bool active)
{
    if (!active) {
        return Writer::None;
    }
    const auto config = ConfigFileHandler::getInstance();
    if (config->getBool(QStringLiteral("ConnectCADFlexi"), false)) {
        return Writer::Flexijet;
    }
    if (connectorOn()) {
        return Writer::Dravel;
    }
    if (config->getBool(QStringLiteral("ConnectCADSema"), false)) {
        return Writer::Sema;
    }
    return Writer::None;
}

Writer forChanged(bool active)
{
    return active && connectorOn() ? Writer::Dravel : Writer::None;
}

Writer forRemoved(bool active)
{
    return active && connectorOn() ? Writer::Dravel : Writer::None;
}

QString writerName(Writer writer)
{
    switch (writer) {
    case Writer::Flexijet:
        return QStringLiteral("PlugInExportQuintel");
    case Writer::Dravel:
        return QStringLiteral("PlugInExportDravel");
    case Writer::Sema:
        return QStringLiteral("PlugInExportOstrun");
    case Writer::None:
        break;
    }
    return QString();
}

bool writersWired()
{
    return KV_HAS_CAD_WRITERS != 0;
}

bool handOver(Writer writer, const std::shared_ptr<Element> &element, bool remove)
{
    if (writer == Writer::None || !element) {
        return false;
    }
#if KV_HAS_CAD_WRITERS
    switch (writer) {
    case Writer::Flexijet:
        remove ? PlugInExportQuintel::getInstance()->removeElement(element)
               : PlugInExportQuintel::getInstance()->writeElement(element);
        return true;
    case Writer::Dravel:
        remove ? PlugInExportDravel::getInstance()->removeElement(element)
               : PlugInExportDravel::getInstance()->writeElement(element);
        return true;
    case Writer::Sema:
        remove ? PlugInExportOstrun::getInstance()->removeElement(element)
               : PlugInExportOstrun::getInstance()->writeElement(element);
        return true;
    case Writer::None:
        break;
    }
    return false;
#else
    qDebug().noquote() << "CAD hand-over to" << writerName(writer) << (remove ? "(removal)" : "")
                       << "not in this build:" << element->getName();
    return false;
#endif
}

} // namespace cadhandover
