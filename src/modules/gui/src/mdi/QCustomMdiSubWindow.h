#pragma once

#include <QMdiSubWindow>

#include <memory>

class CImgCache;
class KvoFileHandler;

// A window of the MDI area. It owns the image cache of the sheets its view
// shows and, for a layout file, the layout file handler.
class QCustomMdiSubWindow : public QMdiSubWindow
{
    Q_OBJECT
public:
    explicit QCustomMdiSubWindow(QWidget *parent = nullptr);
    ~QCustomMdiSubWindow() override;

    // Set by the opener of a layout file before the window is added.
    std::shared_ptr<KvoFileHandler> kvoHandler;

    virtual std::shared_ptr<CImgCache> getImgCache();
    virtual void setImgCache(std::shared_ptr<CImgCache> cache);
    // The base setWidget; a project view also sets the view type and icon.
    virtual void setWidget(QWidget *widget);
    virtual int getViewType();
    virtual void setViewType(int type);

    // The window icon of a view type.
    static QString iconForViewType(int type);
    // The program's icon: the window icon of a window without a view.
    static QString programIcon();
    // Takes the icon of the view made with this window as its parent, before
    // the window holds it: the area calls this before it first shows the
    // window, so that no title bar is painted with another icon.
    void takeViewIcon();

public slots:
    virtual void showMaximized();

protected:
    void enterEvent(QEvent *event) override;

private:
    std::shared_ptr<CImgCache> imgCache;
    int viewType = 0;
};
