#pragma once

#include <QMdiArea>

class QCustomMdiSubWindow;
class StartInfoPage;

// The main window's central widget: the project's views as tabs (view mode
// 1) or as windows it tiles itself (view mode 0). Closing a window is
// reported through mdiClosed; the project manager decides what it means.
class QCustomMdiArea : public QMdiArea
{
    Q_OBJECT
public:
    explicit QCustomMdiArea(QWidget *parent = nullptr);

    virtual QMdiSubWindow *addSubWindow(QWidget *window);
    virtual void removeSubWindow(QWidget *window, bool deleteWindow);
    virtual void setViewMode(int mode);
    virtual bool isStartPageShown();
    virtual void setStartPageShown(bool shown);

    // Sets the start-page flag and shows or hides the start page's panels.
    void showStartPage(bool show);
    QCustomMdiSubWindow *currentSubWindow() const;
    // The start page, the area's viewport.
    StartInfoPage *getStartPage() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void mdiClosed(QCustomMdiSubWindow *window);
    void viewModeChanged(int mode);

public slots:
    void closeTab(int index);
    virtual void tileSubWindows();

private:
    bool startPageShown = true;
    StartInfoPage *startPage = nullptr;
};
