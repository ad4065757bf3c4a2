/*
 * Holds what a processing job needs and yields for an element, copies it between elements and
 * turns parts of it into XML and back. Most of the state is read and written through the virtual
 * getters and setters, so a derived class that overrides one also changes cloning and saving. The
 * export switches sit apart behind a mutex and are reached through short locked calls. Loading a
 * process node sets the status first, then the output file, which is kept or emptied after a
 * folder check.
 */
#include "elements/ElementProcessable.h"

#include "defs/EnumTexts.h"
#include "defs/ExportTypes.h"
#include "elements/Element.h"
#include "elements/ElementPaths.h"
#include "files/FileSystemHelpers.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

ElementProcessable::ElementProcessable()
{
    // Puts three codes in the map as off. A code absent from the map also reads as off, so other
    // codes need no entry here.
    m_exportTypes.insert(1, false);
    m_exportTypes.insert(0, false);
    m_exportTypes.insert(2, false);
}

const Element *ElementProcessable::asElement() const
{
    // Cross-cast from the mix-in to its sibling base; null when the object has no Element base, so
    // callers test it.
    return dynamic_cast<const Element *>(this);
}

void ElementProcessable::clone(std::shared_ptr<Element> target)
{
    auto *other = dynamic_cast<ElementProcessable *>(target.get());
    if (!other || other == this) {
        return;
    }
    other->setSheetTypes(getSheetTypes());
    other->setJobFlag(getJobFlag());
    other->setJobText(getJobText());
    other->setProcessable(isProcessable());
    other->setProcessStatus(getProcessStatus());
    other->setRangeMin(getRangeMin());
    other->setRangeMax(getRangeMax());
    other->setInputFiles(getInputFiles());
    other->setOutputFile(getOutputFile());
    // With the base accessors both elements then share one ZRDx and one project file handler, not
    // copies of them.
    other->setZRDx(getZRDx());
    other->setQvpFile(getQvpFile());
    other->m_usedScans = m_usedScans;
    other->setForceProjection(getForceProjection());
    other->setCadUnit(getCadUnit());
    QMap<int, bool> switches;
    {
        // The switches are copied out under this lock, which ends with the block before the other
        // one is taken. Holding both at once could deadlock two threads that clone in opposite
        // directions.
        QMutexLocker lock(&m_exportMutex);
        switches = m_exportTypes;
    }
    QMutexLocker lock(&other->m_exportMutex);
    other->m_exportTypes = switches;
}

bool ElementProcessable::cleanProcessed()
{
    const Element *element = asElement();
    qDebug().nospace().noquote() << "ElementProcessable::cleanProcessed "
                                 << "Not implemented for " << (element ? element->typeName() : QString());
    return true;
}

bool ElementProcessable::isExportType(int code) const
{
    QMutexLocker lock(&m_exportMutex);
    return m_exportTypes.value(code, false);
}

void ElementProcessable::setExportType(int code, bool on)
{
    QMutexLocker lock(&m_exportMutex);
    if (code < 0) {
        // The on argument has no effect here; with the map empty, isExportType answers false for
        // any code.
        m_exportTypes.clear();
    } else {
        m_exportTypes.insert(code, on);
    }
}

QList<int> ElementProcessable::getExportTypes() const
{
    QMutexLocker lock(&m_exportMutex);
    QList<int> codes;
    // QMap iterates in key order, which gives the ascending result: 2 and 0 on with 1 off gives 0,
    // 2.
    for (auto it = m_exportTypes.cbegin(); it != m_exportTypes.cend(); ++it) {
        if (it.value()) {
            codes.append(it.key());
        }
    }
    return codes;
}

void ElementProcessable::print(bool full)
{
    Q_UNUSED(full);
    qDebug().nospace().noquote() << "Process ------------------";
    qDebug().nospace().noquote() << "ProcAble:    " << isProcessable();
    qDebug().nospace().noquote() << "ProcStatus:  " << getProcessStatus() << ' ' << qvdefs::jobStatus2QString(uint(getProcessStatus()));
    qDebug().nospace().noquote() << "ScanRange:   " << getRangeMin() << ' ' << getRangeMax();
    qDebug().nospace().noquote() << "InputFiles:  " << getInputFiles().join(QLatin1Char(' '));
    qDebug().nospace().noquote() << "Outputfile: " << getOutputFile();
    qDebug().nospace().noquote() << "ZRDXFile:    " << (m_zrdx ? QStringLiteral("set") : QStringLiteral("Not set"));
    qDebug().nospace().noquote() << "QVPFile:    " << (m_qvpFile ? QStringLiteral("set") : QStringLiteral("Not set"));
    QStringList ids;
    for (qint64 id : m_usedScans) {
        ids << QString::number(id);
    }
    qDebug().nospace().noquote() << "UsedScans: " << ids.join(QLatin1Char(' '));
}

QDomElement ElementProcessable::toDomExport(QDomDocument &document) const
{
    QDomElement node = document.createElement(QStringLiteral("Export"));
    for (const qvdefs::ExportFormat &format : qvdefs::exportFormatTable()) {
        if (format.projectAttribute && isExportType(format.id)) {
            node.setAttribute(QLatin1String(format.projectAttribute), QStringLiteral("true"));
        }
    }
    return node;
}

bool ElementProcessable::fromDomExport(const QDomElement &element)
{
    for (const qvdefs::ExportFormat &format : qvdefs::exportFormatTable()) {
        if (!format.projectAttribute) {
            continue;
        }
        const QString name = QLatin1String(format.projectAttribute);
        if (element.hasAttribute(name)) {
            setExportType(format.id, qvdefs::QString2Bool(element.attribute(name)));
        }
    }
    return true;
}

QDomElement ElementProcessable::toDomProcess(QDomDocument &document, const QString &path) const
{
    QDomElement node = document.createElement(QStringLiteral("Process"));
    // Compares the whole value, not one bit: 2 is written as done, while 2 with any other bit set
    // is written as none.
    node.setAttribute(QStringLiteral("status"),
                      getProcessStatus() == JOB_DONE ? QStringLiteral("done") : QStringLiteral("none"));
    QString output = getOutputFile();
    const Element *element = asElement();
    if (!output.isEmpty() && !(element && element->isAbsolutePath())) {
        // With path /p/a/x.xml the output /p/a/out/r.bin is stored as out/r.bin, so it still
        // resolves after the folder is moved as a whole.
        output = QDir(QFileInfo(path).absolutePath()).relativeFilePath(output);
    }
    QDomElement file = document.createElement(QStringLiteral("FilePath"));
    file.appendChild(document.createTextNode(output));
    node.appendChild(file);
    return node;
}

bool ElementProcessable::fromDomProcess(const QDomNode &node, const QString &path)
{
    if (!node.isElement()) {
        return false;
    }
    const QDomElement element = node.toElement();
    const QString status = element.attribute(QStringLiteral("status")).toLower();
    // Running or failed jobs are not restored: any text but these two, in whatever letter case,
    // gives 0.
    setProcessStatus(status == QLatin1String("done") || status == QLatin1String("extern") ? JOB_DONE : 0);

    const QString text = element.firstChildElement(QStringLiteral("FilePath")).text();
    // An empty text names no output; resolving it would name the folder itself.
    const QString resolved = text.trimmed().isEmpty() ? QString() : qvdefs::absoluteFilePath(path, text.trimmed());
    // The folder test needs the resolved path, because a relative text with .. shows its real
    // place only then. A refused path still returns true and keeps the status just set.
    if (resolved.isEmpty()) {
        setOutputFile(QString());
    } else if (ElementPaths::isInside(resolved, ElementPaths::allowedRoots(path))) {
        setOutputFile(resolved);
    } else {
        qWarning().nospace().noquote() << "ElementProcessable::fromDomProcess: output path outside the project refused: "
                                       << resolved;
        setOutputFile(QString());
    }
    return true;
}

QDomElement ElementProcessable::toDomUsedScans(QDomDocument &document) const
{
    QDomElement node = document.createElement(QStringLiteral("UsedScans"));
    QString text;
    for (qint64 id : m_usedScans) {
        text += QString::number(id) + QLatin1Char(' ');
    }
    node.appendChild(document.createTextNode(text));
    return node;
}

bool ElementProcessable::fromDomUsedScans(const QDomElement &element)
{
    const QDomElement child = element.firstChildElement(QStringLiteral("UsedScans"));
    if (child.isNull()) {
        return false;
    }
    // Cleared only once the child is found: a missing list keeps the old ids, an empty one removes
    // them.
    m_usedScans.clear();
    for (const QString &part : child.text().trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 id = part.toLongLong(&ok);
        // Unreadable and negative entries are skipped one by one: "3 x -1 7" gives 3 and 7.
        if (ok && id >= 0) {
            m_usedScans.append(id);
        }
    }
    return true;
}
