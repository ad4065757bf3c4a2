#pragma once

#include <QDateTime>
#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QString>

#include <opencv2/core.hpp>

// DOM helpers the element classes use for their own members. Nodes are
// created in the given document and returned; the caller appends them
// (writePoint3dListToDom appends to the parent it is given).

// Matrix element of the 3x1 column (x, y, 1).
QDomElement writeHomPoint2dToDom(QDomDocument &document, const QString &tag, double x, double y);

// One "Point3d" element per matrix, attribute "id" = list index, text the
// matrix values; returns the number written.
int writePoint3dListToDom(QDomDocument &document, QDomNode parent, const QList<cv::Mat> &points);

// Appends every "Point3d" below element (any depth, document order) to points
// as a column; returns the list size afterwards.
int readPoint3dListFromDom(const QDomElement &element, QList<cv::Mat> &points);

// Report header block "custom"; only present values are written.
QDomElement writeCustomInfoToDom(QDomDocument &document, const QString &title, const QString &team,
                                 const QDateTime &dateFrom, const QDateTime &dateTo, const QString &logoFile,
                                 const QString &link, const QString &comment);

// Reads the first "custom" child of node. Dates come back in local time; a
// logo path naming no existing file comes back empty. Always true.
bool readCustomInfoFromDom(const QDomNode &node, QString &title, QString &team, QDateTime &dateFrom,
                           QDateTime &dateTo, QString &logoFile, QString &link, QString &comment);
