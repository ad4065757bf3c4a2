#pragma once

#include <QString>
#include <Qt3DCore/QEntity>
#include <opencv2/core.hpp>

#include <memory>

class ElementGrid;

// The project grid in 3D: a coordinate system of three labelled arrows, a
// textured sky dome and a square grid of lines in the plane z = 0, centred
// on the entity's origin.
class Qt3DGridEntity : public Qt3DCore::QEntity
{
    Q_OBJECT
public:
    explicit Qt3DGridEntity(Qt3DCore::QNode *parent = nullptr);

    // Rebuilds every child from the grid element's step, extent and origin.
    void setGrid(std::shared_ptr<ElementGrid> grid);

    // Arrows of unit length: X blue, Y green, Z red; labels with the origin's
    // coordinates when the origin is not empty.
    static Qt3DCore::QEntity *createCoordSystem(cv::Mat_<double> origin);
    // A textured sphere of radius 5000 seen from inside; null when the image
    // file is missing or does not load.
    static Qt3DCore::QEntity *createSkyDome(QString imagePath, cv::Mat_<double> centre);

    // Most lines drawn in one direction; a finer step is widened.
    static constexpr int kMaxLinesPerDirection = 1001;

public slots:
    void onEnableChange(bool enabled);
};
