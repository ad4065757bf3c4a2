#pragma once

#include "elements/Element.h"
#include "elements/ElementProcessable.h"

#include <QHash>
#include <QRectF>

#include <utility>
#include <vector>

class ElementBaseSection;
class ElementVecLine;
class ElementVecPoint;

// The element that holds one vector drawing (qvdefs::TYPE_VECTORIZERGROUP): its lines and
// curves as direct children (their points are their own children), the
// drawing's export settings and the output file of its CAD export. The only
// vectorizer element written as a node of a layout file; that node carries
// the whole drawing in project coordinates, while positions in memory are in
// the sheet frame (LivesProjM converts).
//
// Points are keyed by object identity everywhere: two points with equal ids
// (possible after a stream read) stay two points, and a save never merges or
// re-links them. GUI thread only; nothing is locked.
class ElementVectorizerGroup : public Element, public ElementProcessable
{
public:
    ElementVectorizerGroup();
    ~ElementVectorizerGroup() override;

    QDomElement toDomElement(QDomDocument &document, const QString &path) override;
    // Always true; lines or curves that refer to missing points are dropped
    // with a log line.
    bool fromDomElement(QDomDocument &document, const QDomElement &node, const QString &path) override;
    // The child takes the group's CAD layer.
    void addChild(std::shared_ptr<Element> child) override;
    // A CRC-32 that changes whenever the node toDomElement(document, path)
    // writes changes, computed without building that node: the hand-over
    // tests every drawing it is given with it.
    quint32 formChecksum(const QString &path);

    virtual QRectF getRegion() const { return m_region; }
    virtual void setRegion(QRectF region) { m_region = region; }
    virtual double getGroupParameter() const { return m_groupParameter; }
    virtual void setGroupParameter(double value) { m_groupParameter = value; }
    virtual QString getLayoutPath() const { return m_layoutPath; }
    virtual void setLayoutPath(const QString &path) { m_layoutPath = path; }

    // Names the output file "Vectorize_<sheet layout base>.<suffix>" beside
    // the current output file, numbered while such a file exists.
    void initOutputFile(std::shared_ptr<ElementBaseSection> sheet);

    // Queries the 2D tools run per mouse move; linear scans, no index.
    // Nearest point within maxDistance (2D, strict), first met on ties.
    std::shared_ptr<ElementVecPoint> findPoint(const cv::Mat &position, double maxDistance,
                                               const QList<std::shared_ptr<ElementVecPoint>> &exclude) const;
    // First point (breadth first) strictly within radius.
    std::shared_ptr<ElementVecPoint> findNearestPoint(const cv::Mat &position, bool ignoreZ, double radius) const;
    // Nearest direct line within maxDistance whose segment the foot hits;
    // the later line wins ties.
    std::shared_ptr<ElementVecLine> findLine(const cv::Mat &position, double maxDistance) const;
    // The distinct points (by identity) of the given list, or of the whole
    // drawing for an empty list, in first-met order.
    QList<std::shared_ptr<ElementVecPoint>> collectPoints(const QList<std::shared_ptr<ElementVecPoint>> &points) const;
    // True when a direct line joins a and b (either direction).
    bool lineExists(const std::shared_ptr<ElementVecPoint> &a, const std::shared_ptr<ElementVecPoint> &b) const;

    // The direct lines in child order.
    QList<std::shared_ptr<ElementVecLine>> lines() const;

    // Polygon finding. Vertices are the drawing's points (by identity), edges
    // its direct lines weighted by length. Every polygon lists its points in
    // path order and repeats the first at the end. The drawing is not changed.
    // Memory grows with the number of lines, not with its square.
    QList<QList<std::shared_ptr<ElementVecPoint>>> findPolygons() const;
    // Removes the ends of dangling lines (one after the other until none is
    // left) from the end-point list (one entry per line end); the entries
    // that stay keep their order. False when fewer than three remain.
    bool pruneDanglingPoints(QList<std::shared_ptr<ElementVecPoint>> &endPoints) const;
    // Per working point (by index), its neighbours joined by a line with
    // that line's length; of parallel lines the last met counts.
    using Adjacency = std::vector<std::vector<std::pair<int, double>>>;
    void fillAdjacency(Adjacency &adjacency, const QList<std::shared_ptr<ElementVecPoint>> &points) const;
    // The next pair of working points joined by a line or curve that is not
    // yet used; records it and sets the two indices, or leaves both at -1.
    // The table is keyed by point identity (the points' addresses), so points
    // with equal ids stay apart.
    void takeNextEdge(const QList<std::shared_ptr<ElementVecPoint>> &points, int &indexB, int &indexA,
                      QHash<qint64, QList<qint64>> &used) const;

private:
    // The node's Export child.
    QDomElement toDomExportNode(QDomDocument &document) const;

    QRectF m_region;
    double m_groupParameter = 2.0;
    QString m_layoutPath;
};
