#pragma once

#include <QColor>
#include <QDataStream>
#include <QDomDocument>
#include <QDomElement>
#include <QFont>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <opencv2/core.hpp>

#include <memory>

// Base of every project object: identity, type code, name, display state,
// permission flags, CAD layer and the links to parent and child elements.
// Elements are always owned by std::shared_ptr (the factory makes them so);
// the relation operations need the element's own shared reference. A parent
// owns its children; a child refers to its parents without owning them, so
// a tree is freed once nothing outside it holds its top, whoever drops it.
class Element : public std::enable_shared_from_this<Element>
{
public:
    // Permission flag bits; bits from 1024 up mean something per element type.
    enum Flag {
        SAVEABLE = 2,
        PRINTABLE = 4,
        HIDEABLE = 8,
        FIXABLE = 16,
        EDITABLE = 32,
        RENAMEABLE = 64,
        MULTIVIEWABLE = 128,
        REMOVEABLE = 256,
        DUPLICATEABLE = 512,
    };
    static constexpr int DEFAULT_FLAGS = SAVEABLE | PRINTABLE | EDITABLE | RENAMEABLE | REMOVEABLE; // 358
    // Code meaning "any type" in queries, and the type of a plain element.
    static constexpr int TYPE_ABSTRACT = 1000;

    Element();
    virtual ~Element();

    Element(const Element &) = delete;
    Element &operator=(const Element &) = delete;

    // Binary record: name, type code, CAD layer, colour (big-endian Qt stream).
    // Both return the bytes moved on the stream's device.
    virtual qint64 serialize(QDataStream &stream);
    virtual qint64 deserialize(QDataStream &stream);
    virtual void clearRelations();
    virtual void print(bool full);
    // Copies the shared state into target; identity, type and time stay the target's.
    virtual void clone(std::shared_ptr<Element> target);
    virtual QDomElement toDomElement(QDomDocument &document, const QString &path);
    virtual bool fromDomElement(QDomDocument &document, const QDomElement &element, const QString &path);
    virtual QString flags2String(int flags);
    virtual int string2Flags(const QString &text);
    virtual void addChild(std::shared_ptr<Element> child);
    virtual void removeChild(std::shared_ptr<Element> child);
    // Elements that can be moved override this and return true.
    virtual bool applyMotion(cv::Mat_<double> motion);

    virtual QUuid getUuid() const { return m_uuid; }
    virtual void setUuid(const QUuid &uuid) { m_uuid = uuid; }
    virtual int getType() const { return m_type; }
    virtual void setType(int type) { m_type = type; }
    virtual QString getIconPath() const { return m_iconPath; }
    virtual void setIconPath(const QString &path) { m_iconPath = path; }
    virtual QString getName() const { return m_name; }
    // The name itself, without a copy: for loops over many elements.
    const QString &nameRef() const { return m_name; }
    virtual void setName(const QString &name) { m_name = name; }
    virtual bool isAbsolutePath() const { return m_absolutePath; }
    virtual void setAbsolutePath(bool absolute) { m_absolutePath = absolute; }
    virtual bool isUndoable() const { return m_undoable; }
    virtual void setUndoable(bool undoable) { m_undoable = undoable; }
    virtual bool isAutoRemoveEmpty() const { return m_autoRemoveEmpty; }
    virtual void setAutoRemoveEmpty(bool autoRemove) { m_autoRemoveEmpty = autoRemove; }
    // Milliseconds since the epoch.
    virtual qint64 getTime() const { return m_time; }
    virtual void setTime(qint64 time) { m_time = time; }
    virtual bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected) { m_selected = selected; }
    virtual bool isActive() const { return m_active; }
    virtual void setActive(bool active) { m_active = active; }
    virtual bool isVisible() const { return m_visible; }
    virtual void setVisible(bool visible) { m_visible = visible; }
    // View-direction code (1 top, 2 bottom, 4 left, 8 right, 16 front, 32 back, 64 custom, 0 none).
    virtual int getProjection() const { return m_projection; }
    virtual void setProjection(int projection) { m_projection = projection; }
    // 4x4 motion of the view the element lives in (sheet projection), or empty.
    virtual cv::Mat_<double> getLivesProjM() const { return m_livesProjM; }
    virtual void setLivesProjM(cv::Mat_<double> matrix) { m_livesProjM = matrix; }
    virtual int getFlags() const { return m_flags; }
    virtual void setFlags(int flags) { m_flags = flags; }
    // Plain storage for the caller; never interpreted or serialised.
    virtual quint64 getPointer() const { return m_pointer; }
    virtual void setPointer(quint64 pointer) { m_pointer = pointer; }
    virtual QFont getFont() const { return m_font; }
    virtual void setFont(const QFont &font) { m_font = font; }
    virtual QString getCadLayer() const { return m_cadLayer; }
    virtual void setCadLayer(const QString &layer) { m_cadLayer = layer; }
    virtual QColor getColor() const { return m_color; }
    virtual void setColor(const QColor &color) { m_color = color; }

    QList<std::shared_ptr<Element>> &getChildList() { return m_children; }
    const QList<std::shared_ptr<Element>> &getChildList() const { return m_children; }
    // The parents that still exist, in the order they were linked.
    QList<std::shared_ptr<Element>> getParentList() const;
    std::shared_ptr<Element> getParent() const;
    // The address of the element getParent returns (null without a parent),
    // without taking a reference to it.
    const Element *getParentAddress() const;
    // Breadth-first; TYPE_ABSTRACT matches every type.
    QList<std::shared_ptr<Element>> getChildren(int type, bool recursive = false) const;
    std::shared_ptr<Element> getParentOfType(int type) const;
    std::shared_ptr<Element> getViewAbleParent() const;
    void removeParent(std::shared_ptr<Element> parent);
    bool hasDescendant(const std::shared_ptr<Element> &element) const;
    QString typeName() const;

    static QString typeToString(int code);
    static QString typeToDisplayString(int code);
    static QString sectionHandleName(int id);

    // Handle points keyed by handle id (see sectionHandleName); not serialised or cloned.
    QMap<int, cv::Mat> handles;

    // Name-to-bit table of the flag text, all types together.
    static QMap<QString, int> flagNameMap();

private:
    // Colour of a CAD layer from the configuration; invalid when not listed.
    static QColor layerColor(const QString &layer);

    QUuid m_uuid;
    int m_type = TYPE_ABSTRACT;
    QString m_iconPath;
    QString m_name;
    bool m_absolutePath = false;
    bool m_undoable = false;
    bool m_autoRemoveEmpty = false;
    qint64 m_time = 0;
    bool m_selected = false;
    bool m_active = false;
    bool m_visible = true;
    int m_projection = 0;
    cv::Mat_<double> m_livesProjM;
    int m_flags = DEFAULT_FLAGS;
    quint64 m_pointer = 0;
    QFont m_font;
    QString m_cadLayer;
    QColor m_color;
    // A link to a parent: not owning; the address identifies the parent
    // also while it is being destroyed.
    struct ParentLink
    {
        std::weak_ptr<Element> element;
        const Element *address = nullptr;
    };
    int parentLinkIndex(const Element *parent) const;

    QList<ParentLink> m_parents;
    QList<std::shared_ptr<Element>> m_children;
};
