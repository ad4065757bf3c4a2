#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QMap>

#include <memory>

class DebugDock;
class QCustomMdiArea;
class StyleSheetEditor;
class TaskbarProgress;

// The main window's frame: the docks by id, the central MDI area, the live
// log window and the style-sheet editor.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Dock ids of the dock map.
    enum DockId { JobListDock = 2, SettingsDock = 3, JobEditorDock = 4, HistoryDock = 5, ProjectInfoDock = 6,
                  ImportViewDock = 7 };

    MainWindow();
    ~MainWindow() override;

    virtual QCustomMdiArea *getMdiArea();
    virtual void setMdiArea(QCustomMdiArea *area);

    // The widget stored under a dock id, null when there is none.
    QWidget *getDock(int id) const;
    QList<int> getDockIds() const;
    DebugDock *getDebugDock() const { return debugDock; }
    // The progress of the window's task-bar button; null until the first
    // resize.
    TaskbarProgress *getTaskbarProgress() const { return taskbarProgress; }
    void setTaskbarProgress(TaskbarProgress *progress) { taskbarProgress = progress; }
    StyleSheetEditor *getStyleSheetEditor() const { return styleSheetEditor.get(); }

public slots:
    void onOpenDebug();
    void printMainWinDebugInfo();
    void saveProject();
    void openAdvImporter();
    void openRegistrationView();
    // Opens the style-sheet editor, made on first use.
    void onOpenStyleSheetEditor();

protected:
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

    QMap<int, QWidget *> docks;

private:
    QCustomMdiArea *mdiArea = nullptr;
    QByteArray hiddenState;
    DebugDock *debugDock = nullptr;
    TaskbarProgress *taskbarProgress = nullptr; // child object
    std::unique_ptr<StyleSheetEditor> styleSheetEditor;
};
