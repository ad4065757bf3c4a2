#include "plugins/PlugInExport.h"

#include "messages/MessageCodes.h"
#include "messages/StandardMessages.h"

#include "app/QuarvindApplication.h"
#include "elements/Element.h"
#include "elements/ElementFactory.h"
#include "elements/ElementTicket.h"
#include "defs/ElementTypes.h"
#include "platform/AppFolders.h"
#include "util/Timing.h"

#include <QApplication>
#include <QDebug>
#include <QFileInfo>
#include <QMutexLocker>
#include <QVariant>
#include <QVector>

PlugInExport::PlugInExport()
{
    connect(this, &PlugInExport::emitError, this, &PlugInExport::onError);
    // The end of the program: no run starts any more and the running one is
    // awaited (bounded) while the application still exists.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { shutdown(EXIT_WAIT_MS); },
                Qt::DirectConnection);
    }
}

PlugInExport::~PlugInExport()
{
    shutdown(EXIT_WAIT_MS);
    // A run cut short ends quickly; destroying a running thread is never
    // an option.
    wait();
}

void PlugInExport::writeElement(std::shared_ptr<Element> element)
{
    enqueueSnapshot(element);
}

void PlugInExport::enqueueSnapshot(const std::shared_ptr<Element> &element)
{
    if (!element) {
        return;
    }
    Entry entry;
    entry.type = element->getType();
    entry.xml = snapshotXml(element);
    entry.id = element->getUuid().toString();
    enqueue(std::move(entry));
}

void PlugInExport::removeElement(std::shared_ptr<Element> element)
{
    if (!element) {
        return;
    }
    auto ticket = std::dynamic_pointer_cast<ElementTicket>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_TICKET));
    if (!ticket) {
        qDebug() << "PlugInExport::removeElement: no removal ticket available";
        return;
    }
    ticket->getRemoved().append(element->getUuid());
    // The ticket is new and nobody else holds it, yet it travels like every
    // other entry, and no connector's filter applies to it.
    enqueueSnapshot(ticket);
}

QString PlugInExport::getFilePath() const
{
    QMutexLocker lock(&m_mutex);
    return m_filePath;
}

void PlugInExport::setFilePath(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    m_filePath = path;
}

bool PlugInExport::shutdown(int msecs)
{
    {
        QMutexLocker lock(&m_mutex);
        m_closing = true;
    }
    m_abort.store(true);
    if (!isRunning()) {
        return true;
    }
    const bool ended = wait(static_cast<unsigned long>(qMax(0, msecs)));
    if (!ended) {
        qDebug().noquote() << metaObject()->className() << "hand-over still running at the end of the program";
    }
    return ended;
}

int PlugInExport::queuedCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_queue.size();
}

void PlugInExport::setProbes(Probes probes)
{
    m_probes = std::move(probes);
}

QString PlugInExport::snapshotBasePath()
{
    return QStringLiteral("/");
}

QDomDocument PlugInExport::snapshotXml(const std::shared_ptr<Element> &element)
{
    QDomDocument document(QStringLiteral("Test"));
    document.appendChild(document.createProcessingInstruction(QStringLiteral("xml"),
                                                              QStringLiteral("version=\"1.0\" encoding=\"utf-8\"")));
    if (element) {
        document.appendChild(element->toDomElement(document, snapshotBasePath()));
    }
    return document;
}

QString PlugInExport::handOverFolder()
{
    // The process's own folder lies one level below the per-user root; the
    // partner programs look for the files at a fixed place, so the root it is.
    const QString root = QFileInfo(QuarvindApplication::currentTmpPath()).absolutePath();
    QString error;
    if (!qvplatform::ensurePrivateFolder(root, &error)) {
        qWarning().noquote() << "Hand-over folder refused:" << root << error;
        return QString();
    }
    return root;
}

std::shared_ptr<Element> PlugInExport::rebuild(const Entry &entry)
{
    QDomDocument document = entry.xml;
    const QDomElement node = document.documentElement();
    if (node.isNull()) {
        return nullptr;
    }
    std::shared_ptr<Element> element = ElementFactory::getInstance()->createElement(entry.type);
    if (!element || !element->fromDomElement(document, node, snapshotBasePath())) {
        qWarning().nospace().noquote() << "PlugInExport: element " << entry.id << " of type " << entry.type
                                       << " could not be rebuilt, not handed over";
        return nullptr;
    }
    if (entry.parent) {
        entry.parent->addChild(element);
    }
    return element;
}

void PlugInExport::onError(int code)
{
    if (code != ERROR_FILE) {
        return;
    }
    StandardMessages::getInstance()->showMessage(kMessageNotWritten, QApplication::activeWindow(),
                                                 QVector<QVariant>{QStringLiteral("%1").arg(getFilePath())});
}

void PlugInExport::enqueue(Entry entry)
{
    QMutexLocker lock(&m_mutex);
    m_queue.append(std::move(entry));
    m_queuedHint.store(m_queue.size());
    startIfIdle();
}

void PlugInExport::startIfIdle()
{
    if (!m_idle) {
        return;
    }
    if (m_closing) {
        qDebug().noquote() << metaObject()->className() << "not started: the program is ending";
        return;
    }
    if (isRunning()) {
        // The run marked itself idle and only returns now; start() would do
        // nothing while it has not.
        if (m_probes.restartWait) {
            m_probes.restartWait();
        }
        wait();
    }
    m_idle = false;
    start(QThread::InheritPriority);
}

bool PlugInExport::takeEntry(Entry &entry, bool idleWhenEmpty)
{
    {
        QMutexLocker lock(&m_mutex);
        if (!m_queue.isEmpty()) {
            entry = m_queue.takeFirst();
            m_queuedHint.store(m_queue.size());
            return true;
        }
        if (!idleWhenEmpty) {
            return false;
        }
        m_idle = true;
    }
    if (m_probes.runEnded) {
        m_probes.runEnded();
    }
    return false;
}

void PlugInExport::putBack(const QList<Entry> &entries)
{
    QMutexLocker lock(&m_mutex);
    for (int i = entries.size() - 1; i >= 0; --i) {
        m_queue.prepend(entries.at(i));
    }
    m_queuedHint.store(m_queue.size());
}

void PlugInExport::endRun()
{
    {
        QMutexLocker lock(&m_mutex);
        m_idle = true;
    }
    if (m_probes.runEnded) {
        m_probes.runEnded();
    }
}

void PlugInExport::pause(int ms)
{
    if (m_probes.pause) {
        m_probes.pause(ms);
        return;
    }
    SleepMs(ms);
}

void PlugInExport::runStarted()
{
    if (m_probes.runStarted) {
        m_probes.runStarted();
    }
}
