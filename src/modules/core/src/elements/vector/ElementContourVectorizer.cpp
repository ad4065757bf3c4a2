/*
 * Gives a new contour job its name and its configured step and simplification distance, and logs
 * the job's values.
 */
#include "elements/vector/ElementContourVectorizer.h"

#include "config/ConfigFileHandler.h"

#include <QDebug>

ElementContourVectorizer::ElementContourVectorizer()
{
    setName(QStringLiteral("New Contour"));
    const std::shared_ptr<ConfigFileHandler> config = ConfigFileHandler::getInstance();
    // Without a configuration object the header's initialisers stay in force. They are the same
    // 5.0 and 0.02 as the second arguments below, so change both places together.
    if (!config) {
        return;
    }
    m_contourStep = config->getDouble(QStringLiteral("Vectorizer_ContourStep"), 5.0);
    m_peuckerDist = config->getDouble(QStringLiteral("Vectorizer_PeuckerDist"), 0.02);
}

ElementContourVectorizer::~ElementContourVectorizer() = default;

void ElementContourVectorizer::print(bool full)
{
    if (full) {
        Element::print(true);
        ElementProcessable::print(true);
    } else {
        qDebug().nospace().noquote() << "Element Type: " << typeName();
    }
    qDebug().nospace().noquote() << "On Sheet     : " << m_sheetType;
    qDebug().nospace().noquote() << "ContourOffset: " << m_contourOffset;
    qDebug().nospace().noquote() << "ContourStep  : " << m_contourStep;
}
