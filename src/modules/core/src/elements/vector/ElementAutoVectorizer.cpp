#include "elements/vector/ElementAutoVectorizer.h"

#include "config/ConfigFileHandler.h"

#include <QDebug>

ElementAutoVectorizer::ElementAutoVectorizer()
{
    setName(QStringLiteral("New Vectorizer"));
    const std::shared_ptr<ConfigFileHandler> config = ConfigFileHandler::getInstance();
    if (!config) {
        return;
    }
    m_minLineLength = config->getDouble(QStringLiteral("Vectorizer_LineMinLength"), 0.5);
    m_contourMinPixel = qint32(config->getLong(QStringLiteral("Vectorizer_ContourMinPixel"), 5));
    m_peuckerDist = config->getDouble(QStringLiteral("Vectorizer_PeuckerDist"), 0.02);
    m_peuckerMinLength = config->getDouble(QStringLiteral("Vectorizer_PeuckerMinLength"), 0.04);
    m_mergeAngle = config->getDouble(QStringLiteral("Vectorizer_MergeAngle"), 10.0);
    m_mergePointDist = config->getDouble(QStringLiteral("Vectorizer_MergePointDist"), 0.05);
}

ElementAutoVectorizer::~ElementAutoVectorizer() = default;

void ElementAutoVectorizer::print(bool full)
{
    if (full) {
        Element::print(true);
        ElementProcessable::print(true);
    } else {
        qDebug().nospace().noquote() << "Element Type: " << typeName();
    }
    qDebug().nospace().noquote() << "On Sheet: " << m_sheetType;
    qDebug().nospace().noquote() << "Bin Th  : " << m_binThreshold;
    qDebug().nospace().noquote() << "Element MinLineLength : " << m_minLineLength;
    qDebug().nospace().noquote() << "Bin - GapDist:  " << m_gapDist;
    qDebug().nospace().noquote() << "Peucker - Cont Length:  " << m_contourMinPixel;
    qDebug().nospace().noquote() << "Peucker - Dist:  " << m_peuckerDist;
    qDebug().nospace().noquote() << "Peucker - MinLen:  " << m_peuckerMinLength;
    qDebug().nospace().noquote() << "Merge - MaxAngle:  " << m_mergeAngle;
    qDebug().nospace().noquote() << "Merge - Point Dist" << m_mergePointDist;
    qDebug().nospace().noquote() << "Histo: " << m_histogram.rows << " " << m_histogram.cols;
}
