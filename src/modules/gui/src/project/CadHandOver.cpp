/*
 * Chooses the connector for an element and passes the element on. A caller asks forCreated,
 * forChanged or forRemoved for a Writer and gives it to handOver, which maps it to the connector's
 * shared instance. The switches are read from the configuration at each call, so no choice is
 * cached here.
 */
#include "project/CadHandOver.h"

#include "plugins/PlugInExportDravel.h"
#include "plugins/PlugInExportOstrun.h"
#include "plugins/PlugInExportQuintel.h"

#include "config/ConfigFileHandler.h"
#include "elements/Element.h"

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
    // Tested first, so it wins over the others for new elements only: with this switch and
    // "ConnectCADQuarvind" both on, creations go to Flexijet but changes and removals to Dravel.
    if (config->getBool(QStringLiteral("ConnectCADFlexi"), false)) {
        return Writer::Flexijet;
    }
    if (connectorOn()) {
        return Writer::Dravel;
    }
    // Reached only when "ConnectCADQuarvind" has been switched off, as that one defaults to on.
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

bool handOver(Writer writer, const std::shared_ptr<Element> &element, bool remove)
{
    if (!element) {
        return false;
    }
    std::shared_ptr<PlugInExport> connector;
    switch (writer) {
    case Writer::Flexijet:
        connector = PlugInExportQuintel::getInstance();
        break;
    case Writer::Dravel:
        connector = PlugInExportDravel::getInstance();
        break;
    case Writer::Sema:
        connector = PlugInExportOstrun::getInstance();
        break;
    case Writer::None:
        return false;
    }
    // The result true means only that the connector was called: the Flexijet and Sema connectors
    // ignore removals, yet true is returned.
    if (remove) {
        connector->removeElement(element);
    } else {
        connector->writeElement(element);
    }
    return true;
}

} // namespace cadhandover
