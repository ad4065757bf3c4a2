/*
 * Sets up a drawing group from the configuration and names the file its export goes to. The
 * constructor fills the export settings first, and a later fromDomElement replaces those for which
 * the node has an Export child. Each child passes through addChild, which stamps the group's CAD
 * layer on it, so a caller that wants another layer has to set it afterwards.
 */
#include "elements/vector/ElementVectorizerGroup.h"
#include "defs/ExportTypes.h"

#include "config/ConfigFileHandler.h"
#include "defs/Constants.h"
#include "defs/EnumTexts.h"
#include "elements/ElementBaseSection.h"
#include "elements/vector/ElementVecLine.h"

#include <QDir>
#include <QFileInfo>

namespace {


} // namespace

ElementVectorizerGroup::ElementVectorizerGroup()
{
    setAutoRemoveEmpty(true);
    const std::shared_ptr<ConfigFileHandler> config = ConfigFileHandler::getInstance();
    const QString force =
        config->getQString(QStringLiteral("Vectorizer_ForceProjection"), QStringLiteral("none")).trimmed().toLower();
    // An unknown name gives -1 from indexOf; the clamp turns it into entry 0.
    setForceProjection(std::max(0, int(qvdefs::ForceProjectionNames.indexOf(force))));
    setExportType(qvdefs::EXPORT_DWG, true);
    setExportType(qvdefs::EXPORT_DXF, config->getBool(QStringLiteral("WriteDXF"), true));
    setExportType(qvdefs::EXPORT_COLLADA, config->getBool(QStringLiteral("WriteCollada"), true));
    setExportType(qvdefs::EXPORT_XYZ, config->getBool(QStringLiteral("WriteXYZ"), true));
    setCadUnit(qvdefs::QString2Unit(config->getQString(QStringLiteral("Vectorizer_DXFUnit"), QStringLiteral("meter"))));
}

ElementVectorizerGroup::~ElementVectorizerGroup() = default;

void ElementVectorizerGroup::addChild(std::shared_ptr<Element> child)
{
    if (!child) {
        return;
    }
    child->setCadLayer(getCadLayer());
    Element::addChild(child);
}

void ElementVectorizerGroup::initOutputFile(std::shared_ptr<ElementBaseSection> sheet)
{
    if (!sheet) {
        return;
    }
    const QString out = getOutputFile();
    const QString layout = sheet->getLayoutPath();
    if (out.isEmpty() || layout.isEmpty()) {
        return;
    }
    const QFileInfo outInfo(out);
    const QString dir = outInfo.absolutePath();
    const QString suffix = outInfo.suffix();
    const QString base = QFileInfo(layout).completeBaseName();
    // With output /a/x.dwg and layout /b/plan.xml the names tried are /a/Vectorize_plan.dwg, then
    // Vectorize_plan0.dwg, Vectorize_plan1.dwg and so on; folder and suffix come from the output
    // file, the base from the layout.
    QString candidate = dir + QStringLiteral("/Vectorize_") + base + QLatin1Char('.') + suffix;
    for (qint64 k = 0; QFileInfo::exists(candidate); ++k) {
        candidate = dir + QStringLiteral("/Vectorize_") + base + QString::number(k) + QLatin1Char('.') + suffix;
    }
    setOutputFile(candidate);
    setName(QFileInfo(candidate).fileName());
}
