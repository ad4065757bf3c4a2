/*
 * Takes the start values of a 3D view from the shared configuration, falling back key by key to
 * the same numbers the header gives the members, and puts the view's processing job into its
 * starting state.
 */
#include "elements/Element3DView.h"

#include "config/ConfigFileHandler.h"

Element3DView::Element3DView()
{
    const std::shared_ptr<ConfigFileHandler> config = ConfigFileHandler::getInstance();
    // Without a configuration the header's values stay; the resting level of detail, height range,
    // sky dome and grid are not read here.
    if (config) {
        m_zoomSpeed = config->getDouble(QStringLiteral("View3D_ZoomSpeed"), 1.0);
        m_moveLOD = int(config->getLong(QStringLiteral("View3D_MoveLOD"), 2));
        m_fov = config->getDouble(QStringLiteral("View3D_FOV"), 45.0);
        m_pointSize = config->getDouble(QStringLiteral("View3D_PointSize"), 1.5);
        m_vecLineWidth = config->getDouble(QStringLiteral("View3D_VecLineWidth"), 1.5);
        // Written as an integer by the settings page, so read as one.
        m_controller = int(config->getLong(QStringLiteral("View3D_Controller"), 0));
        m_pointNumber = config->getLong(QStringLiteral("View3D_PointNumber"), 15000000);
        m_pointSizeMode = int(config->getLong(QStringLiteral("View3D_PointSizeMode"), 1));
    }
    setProcessable(false);
    setProcessStatus(0);
    setOutputFile(QStringLiteral("Scans LOD"));
}

Element3DView::~Element3DView() = default;
