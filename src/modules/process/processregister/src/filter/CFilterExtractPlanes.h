#pragma once

#include "filter/CFilter.h"
#include "filter/Patchlet.h"

#include <QList>
#include <QMap>
#include <QPolygonF>
#include <opencv2/core.hpp>

#include <atomic>
#include <memory>
#include <vector>

class ElementPlaneFeature;

// Cuts the panorama of one scan into plane patches: square superpixels of
// the normal sheet (0x10000000) are classified by the icosphere face their
// mean normal points through, joined into a graph of patches (Patchlet),
// merged, measured and drawn into the superpixel sheet (0x100000000) as one
// colour per patch; up to the plane limit, the largest patches of three
// cells or more become plane features of the scan (createPlane). Needs the
// point (0x1000000), normal and depth (0x400000) sheets of the command's
// image cache (the validity sheet 0x800000 for plane boundaries) and the
// scan bound as element.
//
// The face map (256 x 512 directions -> face of a twice subdivided
// icosahedron, 320 faces) and the face adjacency are built by the
// constructor and only read afterwards.
//
// The links of the patch graph live as long as the filter's own list: a new
// run or the filter's end cuts them (releasePatchletGraph), so no graph
// outlives its holders. Copies of the list (the scan's) keep the patches
// with their cells, points, normals and areas.
class CFilterExtractPlanes : public CFilter
{
    Q_OBJECT
public:
    // Labels of superpixel cells below 0 (0 and above are face indices).
    enum Label : int {
        LabelUnprocessed = -1, // not reached before a stop request
        LabelNoData = -2,      // 20 % or more normals missing; first and last grid rows
        LabelIncoherent = -3,  // under 70 % of the valid normals in the dominant face and its adjacent ones
        LabelOutlier = -4,     // a point farther than 8 x the point accuracy from the cell's plane
        LabelRough = -5,       // plane distances' root mean square above 3 x the point accuracy
        LabelCrease = -6,      // accepted cell beside a rejected one or between non-adjacent faces
    };
    static constexpr int FaceMapRows = 256;
    static constexpr int FaceMapCols = 512;

    explicit CFilterExtractPlanes(QString name);
    ~CFilterExtractPlanes() override;

    // The whole extraction on the command's image cache. False when the base
    // compute refuses the command or a required sheet is missing (the
    // results of an earlier run then stay); true otherwise.
    bool compute(std::shared_ptr<CCommand> command) override;

    virtual bool getMergeGraph() const { return m_mergeGraph; }
    virtual void setMergeGraph(bool merge) { m_mergeGraph = merge; }
    virtual int getSuperPixelSize() const { return m_superPixelSize; }
    virtual void setSuperPixelSize(int size) { m_superPixelSize = size; }
    // Patches turned into plane features, compared as unsigned: -1 all, 0 none.
    virtual int getMaxPlanes() const { return m_maxPlanes; }
    virtual void setMaxPlanes(int planes) { m_maxPlanes = planes; }
    virtual double getMinimumArea() const { return m_minimumArea; }
    virtual void setMinimumArea(double area) { m_minimumArea = area; }

    // Results of the last run.
    QList<std::shared_ptr<Patchlet>> getPatchlets() const { return m_patchlets; }
    QList<std::shared_ptr<ElementPlaneFeature>> getPlanes() const { return m_planes; }

    const cv::Mat_<int> &getFaceIndexMap() const { return m_faceIndexMap; }
    const QMap<int, QList<int>> &getFaceAdjacency() const { return m_faceAdjacency; }

    // Superpixels of the bound cache and scan: the label grid (a face index
    // or a Label per cell), the mean point and the mean unit normal of each
    // cell, all ceil(rows / S) x ceil(columns / S). Parallel over superpixel
    // columns on the filter's thread count; a stop request leaves the cells
    // not reached at LabelUnprocessed. Always true.
    bool createSuperPixel(cv::Mat_<int> &labels, cv::Mat_<cv::Vec3d> &points, cv::Mat_<cv::Vec3d> &normals);

    // One patch per cell of a face label, linked to its grid neighbours of
    // face labels (up, down, left, right; the first and the last column are
    // neighbours when there are more than two), in row-major order.
    QList<std::shared_ptr<Patchlet>> initGraph(const cv::Mat_<int> &labels, const cv::Mat_<cv::Vec3d> &points,
                                               const cv::Mat_<cv::Vec3d> &normals);
    // The graph initGraph gives after the first step of mergeGraph (touching
    // patches of one face fused), the same in every patch, cell, neighbour
    // and their order, computed on cell indices: patch objects are made
    // only for the fused patches, their lists filled on the filter's thread
    // count.
    QList<std::shared_ptr<Patchlet>> initFusedGraph(const cv::Mat_<int> &labels, const cv::Mat_<cv::Vec3d> &points,
                                                    const cv::Mat_<cv::Vec3d> &normals);
    // Fuses neighbours of the same face, then patches into their largest
    // neighbour of an adjacent face, until nothing merges; shrinks the list.
    void mergeGraph(QList<std::shared_ptr<Patchlet>> &graph, QMap<int, QList<int>> &faceAdjacency);
    // Area of every patch from its cells' points and normals, seen from the
    // scanner: w^2 / max(cos, 0.1) per cell, w the cell's footprint edge;
    // cells facing away add nothing.
    void computeAreas(QList<std::shared_ptr<Patchlet>> &graph);

    // rows x columns, -1 everywhere but the cells of the first count
    // patches (all of them for a negative count): patch k's cells hold k + 1.
    cv::Mat_<int> createLabelImage(const QList<std::shared_ptr<Patchlet>> &graph, int rows, int columns,
                                   int count);
    // Colours the label image cyclically (period 20; labels outside 0 ..
    // faces - 1 black), scales it by the superpixel size and writes it into
    // the superpixel sheet from the origin, tile by tile on the filter's
    // thread count. False when a tile could not be written.
    bool writeSuperPixelSheet(const cv::Mat_<int> &labelImage);

    // A plane feature of the scan from a patch: outlined on the panorama by
    // the patch grown by one cell (corners at cell centres), added to the
    // scan, fitted to the points inside the outline and bounded by the valid
    // point nearest each outline corner. Null when the patch has no outline
    // or the fit fails (the plane is then detached from the scan again).
    std::shared_ptr<ElementPlaneFeature> createPlane(const std::shared_ptr<Patchlet> &patch,
                                                     const cv::Mat_<int> &labels);

    // Sets the patch's cells in an 8-bit image (1 or 3 channels) to colour.
    static void paintPatchlet(const std::shared_ptr<Patchlet> &patch, cv::Mat &image, cv::Scalar colour);

private:
    void buildFaceMap();
    // Classifies the superpixel columns first .. last into the working grid
    // and the mean grids; accuracy is the scan's point accuracy.
    void classifyColumns(int first, int last, int rows, double accuracy, cv::Mat_<int> &work,
                         cv::Mat_<cv::Vec3d> &points, cv::Mat_<cv::Vec3d> &normals);
    bool adjacent(int face, int other) const;
    // 4 x N homogeneous points of the point sheet whose pixel centres lie
    // inside the polygon, (0, 0, 0) and non-finite points left out.
    cv::Mat pointsInPolygon(const QPolygonF &polygon);
    // For each polygon point the first valid point of the spiral from the
    // centre of the 3S x 3S window around it; points without one are logged
    // and left out.
    QList<cv::Mat_<double>> boundaryPoints(const QPolygonF &polygon);
    // The sheet's pixels over area, columns taken modulo the panorama's
    // width, so that an area past the last column (or before the first)
    // reads across the seam; missing tiles read fill.
    cv::Mat readAround(quint64 sheet, const QRectF &area, cv::Scalar fill);
    // 0, or for a patch in the first and the last column of a grid of the
    // given width the first column after the widest run of columns it
    // leaves free: turned to start there, the patch lies in one piece.
    static int seamShift(const Patchlet &patch, int columns);
    // Drops the previous graph's links and takes the new graph.
    void replacePatchlets(QList<std::shared_ptr<Patchlet>> graph);

    bool m_mergeGraph = true;
    int m_superPixelSize = 7;
    int m_maxPlanes = -1;
    double m_minimumArea = 10000000.0;
    QList<std::shared_ptr<Patchlet>> m_patchlets;
    QList<std::shared_ptr<ElementPlaneFeature>> m_planes;
    cv::Mat_<int> m_faceIndexMap;
    QMap<int, QList<int>> m_faceAdjacency;
    // The face adjacency as a square table (faces x faces), for the cell loops.
    std::vector<unsigned char> m_adjacent;
    int m_faceCount = 0;
    // Normals outside the face map logged in this run (the first few only).
    std::atomic<int> m_outsideLogs{0};
};
