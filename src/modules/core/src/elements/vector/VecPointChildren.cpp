/*
 * Lists the point children of a line or curve and streams them as a count followed by the points.
 * The reader hands each point to its owner as soon as it is complete, so the owner keeps the
 * points read before a stream ended early.
 */
#include "elements/vector/VecPointChildren.h"

#include "defs/ElementTypes.h"

#include "elements/Element.h"
#include "elements/ElementFactory.h"
#include "elements/vector/ElementVecPoint.h"

namespace vecpoints {

namespace {

} // namespace

QList<std::shared_ptr<ElementVecPoint>> pointChildren(const Element &owner)
{
    QList<std::shared_ptr<ElementVecPoint>> out;
    for (const auto &child : owner.getChildList()) {
        if (child && child->getType() == qvdefs::TYPE_VECPOINT) {
            if (auto point = std::dynamic_pointer_cast<ElementVecPoint>(child)) {
                out.append(point);
            }
        }
    }
    return out;
}

void writePoints(QDataStream &stream, const QList<std::shared_ptr<ElementVecPoint>> &points)
{
    stream << qint32(points.size());
    // No entry may be null; pointChildren puts none in its list.
    for (const auto &point : points) {
        point->serialize(stream);
    }
}

void readPoints(QDataStream &stream, Element &owner)
{
    qint32 count = 0;
    stream >> count;
    const auto factory = ElementFactory::getInstance();
    for (qint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        auto point = std::dynamic_pointer_cast<ElementVecPoint>(factory->createElement(qvdefs::TYPE_VECPOINT));
        if (!point) {
            break;
        }
        point->deserialize(stream);
        // Tested before addChild so that a half-read point never becomes a child.
        if (stream.status() != QDataStream::Ok) {
            break;
        }
        owner.addChild(point);
    }
}

} // namespace vecpoints
