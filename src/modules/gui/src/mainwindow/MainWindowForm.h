#pragma once

#include <QHash>
#include <QList>
#include <QString>

class QAction;
class QHBoxLayout;
class QMainWindow;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;

// The main window's generated form: every menu, action and classic toolbar
// under its object name. Other parts of the shell (wiring, icons, stored
// shortcuts and tools) find these objects by name, so the names are fixed.
class MainWindowForm
{
public:
    QWidget *centralwidget = nullptr;
    QHBoxLayout *horizontalLayout_2 = nullptr;
    QMenuBar *menubar = nullptr;
    QMenu *menuFile = nullptr;
    QMenu *menuRecentProjects = nullptr;
    QMenu *menuSetLanguage = nullptr;
    QMenu *menuExtensions = nullptr;
    QMenu *menuRegister = nullptr;
    QMenu *menuViews = nullptr;
    QMenu *menuCloud = nullptr;
    QMenu *menuHelp = nullptr;
    QToolBar *extToolBar = nullptr;
    QToolBar *mainToolBar = nullptr;
    QToolBar *vecToolBar = nullptr;
    QToolBar *sketchToolBar = nullptr;
    QToolBar *registerToolBar = nullptr;

    // Sets the window properties, creates all actions, menus and toolbars in
    // the form's order and translates them.
    void setupUi(QMainWindow *window);
    // Sets every text, tool tip, icon text, key and title through the
    // translation context "MainWindowForm".
    void retranslateUi(QMainWindow *window);

    // The action of that object name, null when the form has none.
    QAction *action(const QString &objectName) const;
    // All actions of the form, in creation order.
    QList<QAction *> allActions() const;
    QList<QToolBar *> toolBars() const;

private:
    QHash<QString, QAction *> actions;
    QList<QAction *> ordered;
};
