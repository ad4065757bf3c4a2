#pragma once

#include "ProjectManager.h"
#include "jobs/JobProcessHelper.h"
#include "jobs/JobTableModel.h"
#include "jobs/MVCJobList.h"
#include "jobs/TestTasks.h"
#include "mvc/MVCModelBase.h"
#include "project/TaskTable.h"

#include "config/ConfigFileHandler.h"
#include "elements/Element.h"
#include "elements/ElementFactory.h"
#include "elements/ElementProcessable.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QTableView>

#include <functional>

// The program's icons (a static library's resources are registered by hand).
inline void initJobListResources()
{
    Q_INIT_RESOURCE(kelvane);
}

namespace jobtest {

// A job thread whose every job runs the task above until a stop, then
// ends interrupted, as the real handlers do.
class UntilStopHelper : public JobProcessHelper
{
public:
    explicit UntilStopHelper(std::shared_ptr<UntilStopTask> t) : task(std::move(t)) {}
    bool processJob(std::shared_ptr<Element> job) override
    {
        const bool ok = driveTask(job, *task, false, false, QString());
        storeOutcome(job, *task);
        emit jobStateChanged(job, STATE_FINISHED);
        return ok;
    }
    // With a gate, the thread holds after taking a job until the test
    // releases it, before the job's task starts.
    void startTask(BaseProcessTask &t) override
    {
        if (startGate) {
            startGate->acquire();
        }
        JobProcessHelper::startTask(t);
    }
    std::shared_ptr<UntilStopTask> task;
    QSemaphore *startGate = nullptr;
};

// Processes events until the condition holds or 10 s have passed.
inline bool waitFor(const std::function<bool()> &condition)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > 10000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

inline int statusOf(const std::shared_ptr<Element> &element)
{
    return dynamic_cast<ElementProcessable *>(element.get())->getProcessStatus();
}

inline void setStatus(const std::shared_ptr<Element> &element, int status)
{
    dynamic_cast<ElementProcessable *>(element.get())->setProcessStatus(status);
}

// A project model from the project manager and a job list dock registered
// on it, as the main window has them.
class JobListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initJobListResources();
        config = ConfigFileHandler::getInstance();
        model = manager()->requestNewModel();
        dock = std::make_unique<MVCJobList>();
        dock->setModel(model);
        model->registerView(dock.get());
    }
    void TearDown() override
    {
        if (helper) {
            helper->stopJobs(nullptr);
            waitFor([this] { return helper->isFinished() || !helper->isRunning(); });
            helper->wait();
            QCoreApplication::processEvents();
        }
        ProjectManager::setTaskTableForTests(nullptr, 60000);
        MVCModelBase *current = manager()->getMVCModel();
        if (current) {
            current->unregisterView(dock.get());
        }
        dock.reset();
        manager()->setMVCModel(nullptr);
        delete current;
        manager()->setMVCController2d(nullptr);
        manager()->setQvpFile(nullptr);
        for (const char *key : {"AutoMerge", "RemoveFilesOnDelete"}) {
            config->setBool(QLatin1String(key), false);
        }
    }
    static std::shared_ptr<ProjectManager> manager() { return ProjectManager::getInstance(); }

    // Jobs run on a thread of their own whose jobs last until stopped.
    void useUntilStopThread()
    {
        task = std::make_shared<UntilStopTask>();
        table = TaskTable{{"UntilStop", [t = task] { return std::static_pointer_cast<BaseProcessTask>(t); }, true}};
        ProjectManager::setTaskTableForTests(&table, 60000);
        helper = std::make_shared<UntilStopHelper>(task);
        dock->setJobHelper(helper);
    }

    // A job element of the type with a name and a creation time.
    std::shared_ptr<Element> job(int type, const QString &name, qint64 time = 1000)
    {
        auto element = ElementFactory::getInstance()->createElement(type);
        element->setName(name);
        element->setTime(time);
        return element;
    }
    std::shared_ptr<Element> pushed(int type, const QString &name, qint64 time = 1000)
    {
        auto element = job(type, name, time);
        model->updateElement(element, false);
        return element;
    }

    JobTableModel &rows() const { return *dock->getJobModel(); }
    QStringList rowNames() const
    {
        QStringList names;
        for (int r = 0; r < rows().rowCount(); ++r) {
            names << rows().getElement(r)->getName();
        }
        return names;
    }
    QPushButton *button(const std::shared_ptr<Element> &e) const { return rows().getStartButton(rows().findRow(e)); }
    QProgressBar *bar(const std::shared_ptr<Element> &e) const { return rows().getProgressBar(rows().findRow(e)); }
    QLabel *label(const std::shared_ptr<Element> &e) const { return rows().getNameLabel(rows().findRow(e)); }

    std::shared_ptr<ConfigFileHandler> config;
    MVCModelBase *model = nullptr;
    std::unique_ptr<MVCJobList> dock;
    std::shared_ptr<UntilStopTask> task;
    TaskTable table;
    std::shared_ptr<UntilStopHelper> helper;
};

} // namespace jobtest
