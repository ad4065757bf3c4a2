#include "elements/ElementFeatureFind.h"

#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "elements/ElementScan.h"

#include <QDebug>
#include <QStringList>

ElementFeatureFind::ElementFeatureFind()
{
    setType(qvdefs::TYPE_FEATUREFIND);
    setProcessStatus(0);
    if (const auto config = ConfigFileHandler::getInstance()) {
        m_scanPointStd = config->getDouble(QStringLiteral("RegisterScanPointStd"), 0.0025);
        m_maxNumSpheres = static_cast<int>(config->getLong(QStringLiteral("RegisterFindMaxNumSpheres"), 20));
    }
}

void ElementFeatureFind::print(bool full)
{
    if (full) {
        Element::print(full);
        ElementProcessable::print(full);
    } else {
        qDebug().nospace().noquote() << "Element Type: " << typeName();
    }
    qDebug().nospace().noquote() << "For Scan  : "
                                 << (m_scan ? QString::number(m_scan->getScanID()) : QStringLiteral("-"));
    QStringList radii;
    for (double r : m_searchRadii) {
        radii << QString::number(r);
    }
    qDebug().nospace().noquote() << "SearchRadi: (" << radii.join(QStringLiteral(", ")) << ")";
    qDebug().nospace().noquote() << "PointAcc  : " << m_scanPointStd;
}
