#include "elements/ElementScan.h"

#include "config/ConfigFileHandler.h"
#include "defs/EnumTexts.h"

ElementScan::ElementScan()
{
    setFlags(getFlags() | MULTIVIEWABLE);
    const std::shared_ptr<ConfigFileHandler> config = ConfigFileHandler::getInstance();
    if (config) {
        m_renderTypes = renderTypesFromString(
            config->getQString(QStringLiteral("PanoramaRenderTypes"), renderTypesToString(0x1300000)));
        m_panoCols = config->getLong(QStringLiteral("PanoramaMaxColumns"), 8000);
        m_panoRows = config->getLong(QStringLiteral("PanoramaMaxRows"), 4000);
        m_pointSize = config->getDouble(QStringLiteral("PanoramaPointSize"), 0.01);
        m_backgroundImage = config->getQString(QStringLiteral("PanoramaBackgroundImage"), QString());
        m_openPlanar = config->getBool(QStringLiteral("PanoramaOpenPlanar"), true);
        setRangeMin(config->getDouble(QStringLiteral("PanoramaMinScanPointDistance"), 0.0));
        setRangeMax(config->getDouble(QStringLiteral("PanoramaMaxScanPointDistance"), 200.0));
        m_singlePointPatchSize = config->getDouble(QStringLiteral("PanoramaSinglePointPatchSize"), 0.02);
        m_fillPatchSize = config->getDouble(QStringLiteral("PanoramaFillPatchSize"), 0.02);
    }
    // A scan is not a processing job.
    setProcessable(false);
    m_sourceType = 12;
}

ElementScan::~ElementScan() = default;

QString ElementScan::renderTypesToString(int renderTypes)
{
    return qvdefs::scanRenderTypes2QString(renderTypes);
}

quint64 ElementScan::renderTypesFromString(const QString &text)
{
    quint64 bits = 0;
    if (text.contains(QLatin1String("reflection")))
        bits |= 0x100000;
    if (text.contains(QLatin1String("color")))
        bits |= 0x200000;
    if (text.contains(QLatin1String("points")))
        bits |= 0x1000000;
    return bits;
}
