/*
 * Holds the settings of the view grid, read from the configuration once at construction, and turns
 * the origin into a shift for the scene. Later configuration changes do not reach an existing
 * grid.
 */
#include "elements/ElementGrid.h"

#include "config/ConfigFileHandler.h"
#include "matrix/MatPrint.h"

#include <QDebug>

#include <cmath>

ElementGrid::ElementGrid()
{
    setName(QStringLiteral("3DGrid"));
    setFlags(getFlags() & ~SAVEABLE);
    const std::shared_ptr<ConfigFileHandler> config = ConfigFileHandler::getInstance();
    // Without a configuration the member defaults stay. The configured angle is in degrees and is
    // stored in radians: 90 becomes about 1.571.
    if (config) {
        m_step = config->getDouble(QStringLiteral("GridStep"), 5.0);
        m_angle = config->getDouble(QStringLiteral("GridAngle"), 0.0) * M_PI / 180.0;
    }
}

ElementGrid::~ElementGrid() = default;

cv::Mat_<double> ElementGrid::getGridMotion() const
{
    cv::Mat_<double> motion = cv::Mat_<double>::eye(4, 4);
    if (!m_origin.empty() && m_origin.total() >= 3) {
        // With the origin (100, 200, 5) the point (101, 200, 5) moves to (1, 0, 0). The grid angle
        // takes no part in this motion.
        motion(0, 3) = -m_origin(0);
        motion(1, 3) = -m_origin(1);
        motion(2, 3) = -m_origin(2);
    }
    return motion;
}

void ElementGrid::print(bool full)
{
    if (full) {
        Element::print(full);
    } else {
        qDebug().nospace().noquote() << "Element Type: " << typeName();
    }
    qDebug().nospace().noquote() << "DOrigin: " << m_dOrigin;
    qDebug().nospace().noquote() << "Step: " << m_step;
    qDebug().nospace().noquote() << "Rect: " << m_rect;
    qDebug().nospace().noquote() << "Origin: " << m_origin;
}
