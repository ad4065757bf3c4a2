#pragma once

#include <QDataStream>
#include <QString>
#include <opencv2/core.hpp>

#include <memory>

// One face of a triangle mesh. Triangles are held through std::shared_ptr;
// the corners of a mesh's triangles share their storage with the vertex
// matrices of their part (see Mesh), and the neighbour links are owning, so
// triangles linked in a ring keep each other alive until clear() breaks it.
class Triangle
{
public:
    Triangle();
    virtual ~Triangle();

    // Debug dump: corners, links, cost (when set), side lengths and bounds.
    virtual void print(QString name);

    // Empties the corners and the cost matrix and drops the neighbour links;
    // id, vertexIds, the side lengths and cost stay.
    void clear();
    // Unit normal (nx, ny, nz, 0) of (p1, p2, p3); empty for a degenerate triangle.
    cv::Mat getNormal();
    // a = |p2 - p3|, b = |p3 - p1|, c = |p1 - p2| over x, y and z.
    void updateSideLengths();

    qint32 id = 0;
    cv::Mat_<double> p1;
    cv::Mat_<double> p2;
    cv::Mat_<double> p3;
    qint32 vertexIds[3] = {-1, -1, -1}; // corners in the vertex list of the mesh part
    std::shared_ptr<Triangle> triCon[3]; // neighbouring triangles
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    cv::Mat_<double> costMat;
    double cost = 0.0;
};

// Stream record: id, the three vertex ids (int32), the cost matrix in the
// matrix stream form and the cost (double). Corners, links and side lengths
// are not part of it. Reading into a null pointer creates a new triangle.
QDataStream &operator<<(QDataStream &stream, const std::shared_ptr<Triangle> &triangle);
QDataStream &operator>>(QDataStream &stream, std::shared_ptr<Triangle> &triangle);
