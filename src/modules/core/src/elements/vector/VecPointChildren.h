#pragma once

// The point children of the vector elements built from points (lines,
// curves): listing them and their part of the binary stream.

#include <QDataStream>
#include <QList>

#include <memory>

class Element;
class ElementVecPoint;

namespace vecpoints {

// The owner's children that are vector points, in order.
QList<std::shared_ptr<ElementVecPoint>> pointChildren(const Element &owner);

// int32 point count, then each point in its full form.
void writePoints(QDataStream &stream, const QList<std::shared_ptr<ElementVecPoint>> &points);

// Reads what writePoints wrote: a new point per entry, handed to the owner's
// addChild. Each point takes bytes from the stream, so a crafted count ends
// at the stream's end.
void readPoints(QDataStream &stream, Element &owner);

} // namespace vecpoints
