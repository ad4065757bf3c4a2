#include "elements/Element.h"

#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "defs/EnumTexts.h"
#include "elements/ElementTypeTable.h"
#include "elements/ElementViewAble.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QQueue>
#include <QSet>

namespace {

const char *const kDefaultCadLayer = "QuarvindLayer";

struct FlagName {
    int bit;
    const char *name;
};

// Generic bits, written for every type.
const FlagName kGenericFlags[] = {
    {Element::SAVEABLE, "saveable"},         {Element::PRINTABLE, "printable"},
    {Element::HIDEABLE, "hideable"},         {Element::FIXABLE, "fixable"},
    {Element::EDITABLE, "editable"},         {Element::RENAMEABLE, "renameable"},
    {Element::MULTIVIEWABLE, "multiviewable"}, {Element::REMOVEABLE, "removeable"},
    {Element::DUPLICATEABLE, "duplicateable"},
};

// Element.h spells the abstract code as a number so that the header every
// element file includes stays free of the code table; both must agree.
static_assert(Element::TYPE_ABSTRACT == qvdefs::TYPE_ABSTRACT, "abstract type code");

struct TypeFlags {
    int type;
    QList<FlagName> flags;
};

// Type-specific flag bits (from 1024 up, in ascending bit order) per element
// type code.
const QList<TypeFlags> &typeFlags()
{
    static const QList<TypeFlags> table = {
        {qvdefs::TYPE_DIST,
         {{1024, "disttest"},
          {2048, "distmarker"},
          {4096, "distarrowstart"},
          {8192, "distarrowend"},
          {16384, "distlinesolid"},
          {32768, "distlinedashdot"},
          {65536, "distlinedot"}}},
        {qvdefs::TYPE_AREA, {{1024, "areatext"}, {2048, "areamarker"}}},
        {qvdefs::TYPE_CLOUDEXPORT, {{1024, "areatext"}, {2048, "areamarker"}}},
        {qvdefs::TYPE_TEXT, {{1024, "textbold"}, {2048, "textitalic"}, {4096, "textcenter"}}},
        {qvdefs::TYPE_ANGLE, {{1024, "angletext"}}},
        {qvdefs::TYPE_ICON, {{1024, "iconrelative"}, {2048, "iconignoreratio"}, {4096, "iconcopy"}}},
        {qvdefs::TYPE_VOLUME, {{1024, "volumetext"}}},
    };
    return table;
}

} // namespace

Element::Element()
    : m_uuid(QUuid::createUuid())
    , m_name(QStringLiteral("empty"))
    , m_time(QDateTime::currentMSecsSinceEpoch())
    , m_font(QStringLiteral("Arial"), 11)
    , m_cadLayer(QString::fromLatin1(kDefaultCadLayer))
{
}

Element::~Element()
{
    // The children outlive this element when others hold them too: their
    // links to it go now, so no link names a freed address.
    for (const std::shared_ptr<Element> &child : qAsConst(m_children)) {
        if (child) {
            const int index = child->parentLinkIndex(this);
            if (index >= 0) {
                child->m_parents.removeAt(index);
            }
        }
    }
    m_parents.clear();
    m_children.clear();
}

int Element::parentLinkIndex(const Element *parent) const
{
    for (int i = 0; i < m_parents.size(); ++i) {
        if (m_parents.at(i).address == parent) {
            return i;
        }
    }
    return -1;
}

QList<std::shared_ptr<Element>> Element::getParentList() const
{
    QList<std::shared_ptr<Element>> parents;
    for (const ParentLink &link : m_parents) {
        if (std::shared_ptr<Element> parent = link.element.lock()) {
            parents.append(parent);
        }
    }
    return parents;
}

void Element::clearRelations()
{
    m_parents.clear();
    m_children.clear();
}

void Element::clone(std::shared_ptr<Element> target)
{
    if (!target) {
        return;
    }
    target->setName(getName());
    target->setSelected(isSelected());
    target->setActive(isActive());
    target->setVisible(isVisible());
    target->setUndoable(isUndoable());
    target->setFlags(getFlags());
    target->setProjection(getProjection());
    target->setPointer(getPointer());
    target->setFont(getFont());
    target->setCadLayer(getCadLayer());
    if (!m_livesProjM.empty()) {
        target->setLivesProjM(m_livesProjM.clone());
    }
}

void Element::addChild(std::shared_ptr<Element> child)
{
    if (!child) {
        return;
    }
    for (const auto &existing : m_children) {
        if (existing == child) {
            // A second link would leave the child twice in this list but this
            // element once in the child's parent list; keep both consistent.
            qDebug().nospace().noquote() << "Warning: Element " << child->typeName() << " is already an child of " << typeName();
            return;
        }
    }
    m_children.append(child);
    if (child->parentLinkIndex(this) < 0) {
        child->m_parents.append({weak_from_this(), this});
    }
}

void Element::removeChild(std::shared_ptr<Element> child)
{
    if (!child) {
        return;
    }
    const int index = m_children.indexOf(child);
    if (index < 0) {
        return;
    }
    m_children.removeAt(index);
    // Compare by address: the self reference may already be gone while the
    // destructor of the last owner runs.
    const int link = child->parentLinkIndex(this);
    if (link >= 0) {
        child->m_parents.removeAt(link);
    }
}

void Element::removeParent(std::shared_ptr<Element> parent)
{
    if (!parent) {
        return;
    }
    const int index = parentLinkIndex(parent.get());
    if (index < 0) {
        return;
    }
    m_parents.removeAt(index);
    parent->removeChild(shared_from_this());
}

bool Element::applyMotion(cv::Mat_<double> motion)
{
    Q_UNUSED(motion);
    return false;
}

std::shared_ptr<Element> Element::getParent() const
{
    for (const ParentLink &link : m_parents) {
        if (std::shared_ptr<Element> parent = link.element.lock()) {
            return parent;
        }
    }
    return nullptr;
}

const Element *Element::getParentAddress() const
{
    for (const ParentLink &link : m_parents) {
        if (!link.element.expired()) {
            return link.address;
        }
    }
    return nullptr;
}

QList<std::shared_ptr<Element>> Element::getChildren(int type, bool recursive) const
{
    QList<std::shared_ptr<Element>> result;
    QSet<uint> expanded;
    QQueue<std::shared_ptr<Element>> queue;
    for (const auto &child : m_children) {
        queue.enqueue(child);
    }
    while (!queue.isEmpty()) {
        std::shared_ptr<Element> element = queue.dequeue();
        if (type == TYPE_ABSTRACT || element->getType() == type) {
            result.append(element);
        }
        if (recursive) {
            expanded.insert(qHash(element->getUuid()));
            for (const auto &child : element->m_children) {
                if (!expanded.contains(qHash(child->getUuid()))) {
                    queue.enqueue(child);
                }
            }
        }
    }
    return result;
}

std::shared_ptr<Element> Element::getParentOfType(int type) const
{
    // Iterative walk along first parents; a cycle of first parents ends once
    // an element repeats instead of recursing without end.
    QSet<const Element *> seen;
    std::shared_ptr<Element> parent = getParent();
    while (parent && !seen.contains(parent.get())) {
        if (parent->getType() == type) {
            return parent;
        }
        seen.insert(parent.get());
        parent = parent->getParent();
    }
    return nullptr;
}

namespace {

std::shared_ptr<Element> findViewAble(const Element *element, QSet<const Element *> &seen)
{
    const auto &parents = element->getParentList();
    for (const auto &parent : parents) {
        if (dynamic_cast<ElementViewAble *>(parent.get())) {
            return parent;
        }
        if (seen.contains(parent.get())) {
            continue;
        }
        seen.insert(parent.get());
        if (auto hit = findViewAble(parent.get(), seen)) {
            return hit;
        }
    }
    return nullptr;
}

bool findDescendant(const Element *element, const Element *target, QSet<const Element *> &seen)
{
    for (const auto &child : element->getChildList()) {
        if (child.get() == target) {
            return true;
        }
        if (seen.contains(child.get())) {
            continue;
        }
        seen.insert(child.get());
        if (findDescendant(child.get(), target, seen)) {
            return true;
        }
    }
    return false;
}

} // namespace

std::shared_ptr<Element> Element::getViewAbleParent() const
{
    QSet<const Element *> seen;
    return findViewAble(this, seen);
}

bool Element::hasDescendant(const std::shared_ptr<Element> &element) const
{
    if (!element) {
        return false;
    }
    QSet<const Element *> seen;
    return findDescendant(this, element.get(), seen);
}

QString Element::typeName() const
{
    return typeToString(getType());
}

QString Element::typeToString(int code)
{
    const ElementTypeInfo *row = ElementTypeTable::find(code);
    if (row && row->name) {
        return QString::fromLatin1(row->name);
    }
    return QStringLiteral("UnknownElement %1").arg(code);
}

QString Element::typeToDisplayString(int code)
{
    const ElementTypeInfo *row = ElementTypeTable::find(code);
    if (row && row->displayName) {
        return QCoreApplication::translate("Element", row->displayName);
    }
    return QCoreApplication::translate("Element", "UnknownElement %1").arg(code);
}

QString Element::sectionHandleName(int id)
{
    switch (id) {
    case 1:
        return QStringLiteral("Center");
    case 2:
        return QStringLiteral("PO_X");
    case 3:
        return QStringLiteral("NE_X");
    case 4:
        return QStringLiteral("PO_Y");
    case 5:
        return QStringLiteral("NE_Y");
    case 6:
        return QStringLiteral("PO_Z");
    case 7:
        return QStringLiteral("NE_Z");
    case 100:
        return QStringLiteral("BOUND_NE");
    case 101:
        return QStringLiteral("BOUND_PO");
    default:
        break;
    }
    if (id >= 1000) {
        return QStringLiteral("C_%1").arg(id);
    }
    return QStringLiteral("none");
}

QString Element::flags2String(int flags)
{
    QString text;
    for (const FlagName &f : kGenericFlags) {
        if (flags & f.bit) {
            text += QLatin1String(f.name) + QLatin1Char(',');
        }
    }
    for (const TypeFlags &t : typeFlags()) {
        if (t.type != getType()) {
            continue;
        }
        for (const FlagName &f : t.flags) {
            if (flags & f.bit) {
                text += QLatin1String(f.name) + QLatin1Char(',');
            }
        }
    }
    if (text.endsWith(QLatin1Char(','))) {
        text.chop(1);
    }
    return text;
}

QMap<QString, int> Element::flagNameMap()
{
    // Built once; static local initialisation is thread-safe.
    static const QMap<QString, int> map = [] {
        QMap<QString, int> m;
        for (const FlagName &f : kGenericFlags) {
            m.insert(QLatin1String(f.name), f.bit);
        }
        for (const TypeFlags &t : typeFlags()) {
            for (const FlagName &f : t.flags) {
                m.insert(QLatin1String(f.name), f.bit);
            }
        }
        return m;
    }();
    return map;
}

int Element::string2Flags(const QString &text)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    if (ok) {
        return number;
    }
    const QMap<QString, int> names = flagNameMap();
    int flags = 0;
    for (const QString &part : text.split(QLatin1Char(','))) {
        flags |= names.value(part.trimmed(), 0);
    }
    return flags;
}

QDomElement Element::toDomElement(QDomDocument &document, const QString &path)
{
    Q_UNUSED(path);
    QDomElement node = document.createElement(QStringLiteral("Element"));
    node.setAttribute(QStringLiteral("name"), getName());
    node.setAttribute(QStringLiteral("flags"), flags2String(getFlags()));
    node.setAttribute(QStringLiteral("time"), QString::number(getTime()));
    node.setAttribute(QStringLiteral("uuid"), getUuid().toString());
    node.setAttribute(QStringLiteral("cadlayer"), getCadLayer());
    return node;
}

bool Element::fromDomElement(QDomDocument &document, const QDomElement &element, const QString &path)
{
    Q_UNUSED(document);
    Q_UNUSED(path);
    setName(element.attribute(QStringLiteral("name"), QString()));
    setFlags(string2Flags(element.attribute(QStringLiteral("flags"), QString())));
    bool ok = false;
    const qint64 time = element.attribute(QStringLiteral("time"), QStringLiteral("0")).toLongLong(&ok);
    setTime(ok ? time : 0);
    setUuid(QUuid(element.attribute(QStringLiteral("uuid"), QUuid::createUuid().toString())));
    setCadLayer(element.attribute(QStringLiteral("cadlayer"), getCadLayer()));
    // Every element read from XML may be removed, duplicated and renamed.
    setFlags(getFlags() | REMOVEABLE | DUPLICATEABLE | RENAMEABLE);
    return false;
}

QColor Element::layerColor(const QString &layer)
{
    const std::shared_ptr<ConfigFileHandler> config = ConfigFileHandler::getInstance();
    if (!config) {
        return QColor();
    }
    const QMap<QString, QVariant> colors =
        config->getQVariantMap(QStringLiteral("GeneralLayers2Colors"), QMap<QString, QVariant>());
    const auto it = colors.constFind(layer);
    if (it == colors.constEnd()) {
        return QColor();
    }
    return QColor(it.value().toString());
}

qint64 Element::serialize(QDataStream &stream)
{
    QIODevice *device = stream.device();
    const qint64 start = device ? device->pos() : 0;
    setColor(layerColor(getCadLayer()));
    stream << getName();
    stream << qint32(getType());
    stream << getCadLayer();
    stream << getColor();
    return device ? device->pos() - start : 0;
}

qint64 Element::deserialize(QDataStream &stream)
{
    QIODevice *device = stream.device();
    const qint64 start = device ? device->pos() : 0;
    QString name = m_name;
    qint32 type = m_type;
    QString layer = m_cadLayer;
    QColor color = m_color;
    stream >> name;
    if (stream.status() == QDataStream::Ok) {
        m_name = name;
        stream >> type;
    }
    if (stream.status() == QDataStream::Ok) {
        m_type = type;
        stream >> layer;
    }
    if (stream.status() == QDataStream::Ok) {
        m_cadLayer = layer;
        stream >> color;
    }
    if (stream.status() == QDataStream::Ok) {
        m_color = color;
    }
    return device ? device->pos() - start : 0;
}

void Element::print(bool full)
{
    Q_UNUSED(full);
    qDebug().nospace().noquote() << "Element ------------------";
    qDebug().nospace().noquote() << "Element RID        : " << getUuid().toString();
    qDebug().nospace().noquote() << "Element Type       : " << getType() << ' ' << typeName();
    qDebug().nospace().noquote() << "Element Name       : " << getName();
    qDebug().nospace().noquote() << "Element Time       : " << getTime();
    qDebug().nospace().noquote() << "Element CAD Layer  : " << getCadLayer();
    const QList<std::shared_ptr<Element>> parents = getParentList();
    qDebug().nospace().noquote() << "ParentElementCount : " << parents.size();
    for (int i = 0; i < parents.size(); ++i) {
        qDebug().nospace().noquote() << i << " Parent Element : " << parents.at(i)->typeName();
    }
    qDebug().nospace().noquote() << "ElementFont        : " << getFont().toString();
    qDebug().nospace().noquote() << "Element Flags      : " << getFlags();
    qDebug().nospace().noquote() << "Element Sel / Vis  : " << isSelected() << " / " << isVisible();
    qDebug().nospace().noquote() << "Element Proj       : " << qvdefs::projection2QString(getProjection());
}
