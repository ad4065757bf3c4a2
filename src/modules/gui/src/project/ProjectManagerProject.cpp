// Opening and closing a project, the scan passwords and the state of the
// processing tasks.
#include "ProjectManager.h"

#include "defs/ElementTypes.h"
#include "messages/MessageCodes.h"
#include "ProjectHelpers.h"
#include "project/TaskTable.h"
#include "mvc/ViewStep.h"

#include "QvpFileHandler.h"
#include "cache/CImgCacheFactory.h"
#include "cache/PyramideImageCache.h"
#include "crypto/PasswordCipher.h"
#include "index/ZRDx.h"
#include "jobs/MVCJobList.h"
#include "mainwindow/MainWindowQuarvind.h"
#include "messages/StandardMessages.h"
#include "mvc/MVCControllerBase.h"
#include "mvc/MVCModelBase.h"
#include "mvc/MVCViewBase.h"
#include "platform/FreedMemory.h"
#include "source/ScanSourceProperties.h"

#include <QCoreApplication>
#include <QDebug>

namespace {

// Tests put tasks of their own in place of the program's table and shorten
// the time-out.
const TaskTable *g_taskTable = nullptr;
int g_stopTimeoutMs = 60000;

const TaskTable &taskTable()
{
    return g_taskTable ? *g_taskTable : standardTaskTable();
}

} // namespace

void ProjectManager::setTaskTableForTests(const TaskTable *table, int stopTimeoutMs)
{
    g_taskTable = table;
    g_stopTimeoutMs = stopTimeoutMs;
}

bool ProjectManager::isProcessing()
{
    return anyTaskRunning(taskTable());
}

bool ProjectManager::stopProcessing(bool wait)
{
    if (stopTasks(taskTable(), wait, g_stopTimeoutMs)) {
        return true;
    }
    qDebug() << "ProjectManager::stopProcessing: tasks still running after" << g_stopTimeoutMs << "ms";
    StandardMessages::getInstance()->showMessage(kMessageBusy);
    return false;
}

bool ProjectManager::openProject(const QString &path)
{
    qvpFile.reset();
    auto file = std::make_shared<QvpFileHandler>(QString());
    const bool read = file->readQVPXMLFile(path);
    if (file->getVersion() > QvpFileHandler::SupportedVersion) {
        StandardMessages::getInstance()->showMessage(kMessageNewer, nullptr, {});
        return false;
    }
    if (!read) {
        // Message 214 names no file: the log does.
        qWarning().noquote() << "QVP File Invalid:" << path;
        StandardMessages::getInstance()->showMessage(kMessageProjectUnreadable, nullptr, {});
        return false;
    }
    qvpFile = file;
    return true;
}

bool ProjectManager::unlockScans(const QString &givenPassword, QList<qint64> &lockedScans)
{
    if (!scanIndex) {
        return lockedScans.isEmpty();
    }
    const QList<qint64> ids = lockedScans;
    if (!givenPassword.isEmpty()) {
        std::string hash = cv::buildPasswordHash(givenPassword.toUtf8().toStdString());
        for (const qint64 id : ids) {
            if (scanIndex->getCryptoHash(id).toLatin1().toStdString() != hash) {
                continue;
            }
            const QUuid uuid = scanIndex->getUuid(id);
            scanPasswords[uuid] = givenPassword;
            unlockedScans[uuid] = id;
            lockedScans.removeAll(id);
        }
        return lockedScans.isEmpty();
    }
    // A password that unlocked a scan earlier in this project is used again
    // once it still matches the scan's stored hash.
    for (const qint64 id : ids) {
        const QUuid uuid = scanIndex->getUuid(id);
        const auto it = scanPasswords.constFind(uuid);
        if (it == scanPasswords.constEnd()) {
            continue;
        }
        if (scanIndex->getCryptoHash(id).toLatin1().toStdString() !=
            cv::buildPasswordHash(it.value().toUtf8().toStdString())) {
            continue;
        }
        unlockedScans[uuid] = id;
        lockedScans.removeAll(id);
    }
    return lockedScans.isEmpty();
}

QVariantMap ProjectManager::getScanPasswordMap() const
{
    QVariantMap map;
    for (auto it = unlockedScans.constBegin(); it != unlockedScans.constEnd(); ++it) {
        map.insert(QStringLiteral("%1").arg(it.value()), scanPasswords.value(it.key()));
    }
    return map;
}

QString ProjectManager::scanPassword(zrd::ZRDx &index, const QList<qint64> &ids) const
{
    for (const qint64 id : ids.isEmpty() ? index.getScanIDs() : ids) {
        const QString hash = index.getCryptoHash(id);
        if (hash.isEmpty()) {
            continue;
        }
        // Only a password that matches the scan's stored hash: a scan of
        // another index with the same uuid must not get a foreign one.
        const QString cached = scanPasswords.value(index.getUuid(id));
        if (!cached.isEmpty() &&
            cv::buildPasswordHash(cached.toUtf8().toStdString()) == hash.toLatin1().toStdString()) {
            return cached;
        }
    }
    return password;
}

std::shared_ptr<ScanSourceProperties> ProjectManager::getScanCryptoProperties() const
{
    auto properties = std::make_shared<ScanSourceProperties>();
    if (!unlockedScans.isEmpty()) {
        properties->insert(QStringLiteral("ssp_zrdcrypto"), QStringLiteral("AES-256"));
        properties->insert(QStringLiteral("ssp_zrdEncrPWD"), getScanPasswordMap());
    }
    return properties;
}

bool ProjectManager::closeProject()
{
    // Opening, closing and the job reports that come while the jobs are
    // stopped below wait until the project is closed.
    const ViewStep step;
    // The jobs of the project's job list end first: the running one is
    // stopped as its Stop button does, and none of the queued ones starts on
    // a project that is no longer open.
    const QList<MVCViewBase *> views = model ? model->getViews() : QList<MVCViewBase *>();
    for (MVCViewBase *view : views) {
        if (auto *jobs = dynamic_cast<MVCJobList *>(view)) {
            if (!jobs->stopAllJobs(g_stopTimeoutMs)) {
                StandardMessages::getInstance()->showMessage(kMessageBusy);
                return false;
            }
            break;
        }
    }
    while (isProcessing()) {
        if (!stopProcessing(true)) {
            // The project stays open: nothing is released under a running task.
            return false;
        }
    }
    if (const auto pyramids = PyramideImageCache::getInstance()) {
        pyramids->clear();
    }
    if (!qvpFile) {
        return true;
    }
    // Nothing is released before the annotations are in their layout files:
    // a file that cannot be written (a full disk) keeps the project open.
    if (model && reportUnsavedLayouts(unsavedLayouts(false), mainWindow.data())) {
        return false;
    }
    if (model) {
        disconnect(model, &MVCModelBase::elementCreatedSignal, this, &ProjectManager::onElementCreated);
        disconnect(model, &MVCModelBase::elementChangedSignal, this, &ProjectManager::onElementChanged);
        disconnect(model, &MVCModelBase::elementRemovedSignal, this, &ProjectManager::onElementRemoved);
    }
    if (MVCControllerBase *base = controllerBase()) {
        base->setMode(qvdefs::TYPE_ABSTRACT, nullptr);
        base->setModel(nullptr);
    }
    saveRegistration();
    closeAllViews(false);
    // Every view window is gone; files noted open without one go with the
    // project.
    openFiles.clear();
    if (model) {
        const QList<MVCViewBase *> views = model->getViews();
        for (MVCViewBase *view : views) {
            view->clearViewBase();
            view->setModel(nullptr);
        }
    }
    wipe(password);
    unlockedScans.clear();
    for (auto it = scanPasswords.begin(); it != scanPasswords.end(); ++it) {
        wipe(it.value());
    }
    scanPasswords.clear();
    scanIndex.reset();
    if (model) {
        model->clear(true);
    }
    qvpFile.reset();
    if (MainWindowQuarvind *window = mainWindow.data()) {
        window->onQvpClosed();
    }
    if (model) {
        model->disconnect();
        delete model;
        model = nullptr;
    }
    if (const auto caches = CImgCacheFactory::getInstance()) {
        caches->cleanUp();
    }
    // The views, tiles and the model of the project are gone: their pages go
    // back to the system, or every close and opening leaves the process larger.
    qvplatform::returnFreedMemory();
    showStartPage();
    return true;
}
