#pragma once

#include "mesh/Triangle.h"

#include <QDataStream>
#include <QList>
#include <QMap>
#include <opencv2/core.hpp>

#include <memory>

// Triangle mesh made of parts. Every part has its own vertex list (4 x 1
// homogeneous points), its triangles whose vertexIds index that list, a 4 x 4
// motion that places the part and, for a mesh textured by a layout, the
// column and row of the layout tile that covers it.
class Mesh
{
public:
    Mesh();
    virtual ~Mesh();

    // Stream form (counts as 32-bit): tileColumns, tileRows, partMotions,
    // then per part its vertices, then per part its triangle records. Both
    // return the bytes moved (device position difference).
    virtual qint64 serialize(QDataStream &stream);
    // Reads the stream form into this mesh and relinks every triangle's
    // corners to its part's vertex matrices (shared storage). A record whose
    // counts or vertex indices do not fit the data leaves the mesh empty and
    // the stream in status ReadCorruptData or ReadPastEnd.
    virtual qint64 deserialize(QDataStream &stream);

    // Drops every list, breaking the neighbour links of the triangles first.
    void clear();
    // Smallest and largest z of all vertices; +-0.9 x the largest double
    // for a mesh without vertices.
    void getMinMaxZ(double &minZ, double &maxZ);
    // New triangles of all parts with corners placed by motion (copies when
    // motion is empty or the identity).
    QList<std::shared_ptr<Triangle>> getTriangles(cv::Mat motion);
    // Every vertex used by a triangle, once per storage.
    QList<cv::Mat_<double>> getUniqueVertList();

    // Equirectangular map (rows x cols, CV_32S) of the triangle each cell's
    // centre direction from the origin passes through, -1 where none; row 0
    // around +z, column 0 at +x. Sets each triangle's id to its list position.
    static cv::Mat rasterizeTriangles(QList<std::shared_ptr<Triangle>> &triangles, int cols, int rows);
    // For every face (3 x 1 CV_32S vertex indices), the faces sharing at
    // least one vertex with it, ascending.
    static QMap<int, QList<int>> getNeighborList(QList<cv::Mat> faces);

    QList<int> tileColumns;
    QList<int> tileRows;
    QList<cv::Mat_<double>> partMotions;
    QList<QList<std::shared_ptr<Triangle>>> partTriangles;
    QList<QList<cv::Mat_<double>>> partVertices;
};
