#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class MainWindowQuarvind;

// The project manager: holds the open project and drives its processing
// through the task singletons.
class ProjectManager : public QObject
{
    Q_OBJECT
public:
    static std::shared_ptr<ProjectManager> getInstance();

    // Stores the main window the project is shown in.
    void setMainWindow(MainWindowQuarvind *window);
    MainWindowQuarvind *getMainWindow() const;

    // True while the thread of any processing task runs.
    bool isProcessing() const;
    // Asks every task to stop; with wait, returns only when none runs.
    void stopProcessing(bool wait);

private:
    ProjectManager() = default;

    QPointer<MainWindowQuarvind> mainWindow;
};
