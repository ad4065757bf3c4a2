#include "plugins/PlugInExportDravel.h"

#include "ProjectManager.h"

#include "QvpFileHandler.h"
#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "elements/Element.h"
#include "elements/vector/ElementVectorizerGroup.h"
#include "layout/KvoFileHandler.h"
#include "plugins/ExportRetry.h"
#include "util/Crc32.h"

#include <QDebug>
#include <QFileInfo>
#include <QMutexLocker>

#include <typeinfo>

namespace {

constexpr int kAttempts = 50;

} // namespace

const char *const PlugInExportDravel::DEFAULT_FILE_NAME = "quarvinddravel.kvo";

std::shared_ptr<PlugInExportDravel> PlugInExportDravel::getInstance()
{
    static std::shared_ptr<PlugInExportDravel> instance;
    if (!instance) {
        instance = makeConnector<PlugInExportDravel>();
    }
    return instance;
}

PlugInExportDravel::PlugInExportDravel()
{
    connect(this, &PlugInExportDravel::emitHandled, this, &PlugInExportDravel::onHandled);
}

QString PlugInExportDravel::handOverPath()
{
    const QString configured =
        ConfigFileHandler::getInstance()->getQString(QStringLiteral("QuarvindDravelFilePath"), QString()).trimmed();
    if (!configured.isEmpty()) {
        return configured;
    }
    const QString folder = handOverFolder();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + QLatin1String(DEFAULT_FILE_NAME);
}

void PlugInExportDravel::writeElement(std::shared_ptr<Element> element)
{
    if (!element) {
        return;
    }
    // The connector receives whole vector drawings only.
    if (element->getType() == qvdefs::TYPE_VECPOINT || element->getType() == qvdefs::TYPE_VECLINE) {
        element = element->getParentOfType(qvdefs::TYPE_VECTORIZERGROUP);
        if (!element) {
            qDebug() << "PlugInExportDravel::writeElement" << "vector element without group, not handed over";
            return;
        }
    }
    if (!(element->getFlags() & Element::SAVEABLE)) {
        qDebug().noquote() << "Element: " << element->typeName() << "not saveable";
        return;
    }
    Entry entry;
    if (!testChanged(element, entry.checksum)) {
        qDebug().noquote() << "PlugInExportDravel::writeElement" << element->typeName() << element->getName()
                           << " Not Changed";
        return;
    }
    entry.xml = snapshotXml(element);
    entry.type = element->getType();
    entry.id = element->getUuid().toString();
    entry.counted = true;
    rememberProject();
    enqueue(std::move(entry));
}

void PlugInExportDravel::removeElement(std::shared_ptr<Element> element)
{
    if (!element || element->getType() == qvdefs::TYPE_SELECT) {
        return;
    }
    rememberProject();
    PlugInExport::removeElement(element);
}

bool PlugInExportDravel::testChanged(std::shared_ptr<Element> element)
{
    quint32 checksum = 0;
    return testChanged(element, checksum);
}

quint32 PlugInExportDravel::formChecksum(const std::shared_ptr<Element> &element)
{
    // A drawing holds thousands of lines: its checksum comes from its data,
    // without building and writing its XML form.
    Element &object = *element;
    if (typeid(object) == typeid(ElementVectorizerGroup)) {
        return static_cast<ElementVectorizerGroup &>(object).formChecksum(snapshotBasePath());
    }
    const QByteArray bytes = snapshotXml(element).toByteArray(1);
    return crc32(quint32(0), static_cast<const void *>(bytes.constData()), std::size_t(bytes.size()));
}

bool PlugInExportDravel::testChanged(const std::shared_ptr<Element> &element, quint32 &checksum)
{
    if (!element) {
        return false;
    }
    checksum = formChecksum(element);
    const QString id = element->getUuid().toString();
    const int value = static_cast<int>(checksum);
    // The form last queued counts until it is written; then the written one.
    const auto pending = pendingChecksums.constFind(id);
    if (pending != pendingChecksums.constEnd()) {
        if (*pending == value) {
            return false;
        }
    } else {
        const auto written = checksums.constFind(id);
        if (written != checksums.constEnd() && *written == value) {
            return false;
        }
    }
    pendingChecksums.insert(id, value);
    return true;
}

void PlugInExportDravel::onHandled(QString id, uint checksum, bool written)
{
    const int value = static_cast<int>(checksum);
    if (written) {
        checksums.insert(id, value);
    }
    const auto pending = pendingChecksums.find(id);
    if (pending != pendingChecksums.end() && *pending == value) {
        pendingChecksums.erase(pending);
    }
}

void PlugInExportDravel::rememberProject()
{
    const std::shared_ptr<QvpFileHandler> qvp = ProjectManager::getInstance()->getQvpFile();
    QMutexLocker lock(&m_projectMutex);
    m_project = qvp ? qvp->getPath() : QString();
}

QString PlugInExportDravel::project() const
{
    QMutexLocker lock(&m_projectMutex);
    return m_project;
}

void PlugInExportDravel::run()
{
    runStarted();
    for (;;) {
        // The queue as it stands goes into one write of the file.
        Entry entry;
        if (!takeEntry(entry)) {
            return;
        }
        QList<Entry> drained{entry};
        while (takeEntry(entry, false)) {
            drained.append(entry);
        }

        const QString path = handOverPath();
        setFilePath(path);
        const QString openProject = project();
        if (path.isEmpty()) {
            qDebug() << "PlugInExportDravel::run" << "no hand-over file";
            putBack(drained);
            emit emitError(ERROR_FILE);
            endRun();
            return;
        }

        // The old file: a link planted at the path is neither read nor
        // written through; the new file replaces the link.
        const QFileInfo info(path);
        std::unique_ptr<KvoFileHandler> handler;
        if (info.isSymLink()) {
            qDebug().noquote() << "PlugInExportDravel::run" << "link at the hand-over path not followed:" << path;
            handler = std::make_unique<KvoFileHandler>();
        } else if (info.exists()) {
            handler = std::make_unique<KvoFileHandler>();
            bool read = false;
            for (int left = kAttempts; left > 0; --left) {
                if (handler->readKVOXMLFile(path)) {
                    read = true;
                    break;
                }
                qDebug().noquote() << "PlugInExportDravel::run" << " File Blocked try #" << left;
                if (aborting()) {
                    break;
                }
                pause(kRetryPauseMs);
            }
            if (!read) {
                putBack(drained);
                emit emitError(ERROR_FILE);
                endRun();
                return;
            }
            // Elements of another project do not belong in this one's file.
            if (!openProject.isEmpty() && handler->getProjectFilePath(false) != openProject) {
                handler = std::make_unique<KvoFileHandler>();
            }
        } else {
            handler = std::make_unique<KvoFileHandler>(path);
        }
        if (!openProject.isEmpty()) {
            handler->setProjectFilePath(openProject, false);
        }
        handler->setAutoClearRelations(false);

        QList<Entry> merged;
        for (const Entry &e : qAsConst(drained)) {
            std::shared_ptr<Element> element = rebuild(e);
            if (!element) {
                if (e.counted) {
                    emit emitHandled(e.id, e.checksum, false);
                }
                continue;
            }
            handler->annoElements.append(element);
            merged.append(e);
        }
        // The newest copy of every element wins, from the file or this run.
        const int removed = handler->removeDuplicateElements();
        if (removed > 0) {
            qDebug().noquote() << "Double Anno Cleaned: " << removed;
        }
        qDebug().noquote() << "No more Elements in the Queue";

        bool saved = false;
        for (int left = kAttempts; left > 0; --left) {
            if (handler->save(path)) {
                saved = true;
                break;
            }
            qDebug().noquote() << "PlugInExportDravel::run" << " File Blocked try #" << left;
            if (aborting()) {
                break;
            }
            pause(kRetryPauseMs);
        }
        if (!saved) {
            qWarning().noquote() << "PlugInExportDravel::run" << "File Write Failed";
            // Handed over with the next run.
            putBack(merged);
            emit emitError(ERROR_FILE);
            endRun();
            return;
        }
        for (const Entry &e : qAsConst(merged)) {
            if (e.counted) {
                emit emitHandled(e.id, e.checksum, true);
            }
        }
        if (aborting()) {
            endRun();
            return;
        }
    }
}
