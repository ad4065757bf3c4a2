#pragma once

#include <QMainWindow>
#include <QString>

class QAction;

// The program's main window: menus, tool bars, docks and the document area.
class MainWindowQuarvind : public QMainWindow
{
    Q_OBJECT
public:
    // Exit code of the event loop that makes the program start itself again.
    static constexpr int RestartExitCode = 11;

    explicit MainWindowQuarvind(QWidget *parent = nullptr);
    ~MainWindowQuarvind() override;

    // Opens a project file; failures are reported to the user here.
    bool openQvpProject(const QString &path, bool addToRecent);

public slots:
    // Ends the event loop with the restart code.
    void onRestart();

private:
    QAction *actionRestart = nullptr;
    QAction *actionExit = nullptr;
};
