#include "mdi/QCustomMdiSubWindow.h"

#include "cache/CImgCacheFactory.h"
#include "defs/ViewKinds.h"
#include "layout/KvoFileHandler.h"
#include "mvc/MVCViewBase.h"

#include <QHash>
#include <QIcon>
#include <QStyle>
#include <QStyleFactory>

namespace {

// One icon object per picture for every window: the pixmaps an icon renders
// (for each size the window system asks for, once the windows are native
// beside a 3D view) are cached under the icon object, so a new object per
// window filled the pixmap cache anew with each window opened.
const QIcon &sharedIcon(const QString &path)
{
    static QHash<QString, QIcon> icons;
    auto it = icons.find(path);
    if (it == icons.end()) {
        it = icons.insert(path, QIcon(path));
    }
    return it.value();
}

} // namespace

QCustomMdiSubWindow::QCustomMdiSubWindow(QWidget *parent)
    : QMdiSubWindow(parent)
{
    // Frames look the same under every application style sheet.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        fusion->setParent(this);
        setStyle(fusion);
    }
    setWindowFlags(windowFlags() & ~Qt::WindowFlags(0x2));
    // Never the toolkit's default icon in the title bar: the program's until
    // a view gives its own.
    setWindowIcon(sharedIcon(programIcon()));
    imgCache = CImgCacheFactory::getInstance()->createCache();
}

QString QCustomMdiSubWindow::programIcon()
{
    return QStringLiteral(":/img/logosets/quarvind_256.png");
}

void QCustomMdiSubWindow::takeViewIcon()
{
    if (widget()) {
        return;
    }
    for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (auto *view = dynamic_cast<MVCViewBase *>(child)) {
            setWindowIcon(sharedIcon(iconForViewType(view->getViewType())));
            return;
        }
    }
}

QCustomMdiSubWindow::~QCustomMdiSubWindow()
{
    if (QWidget *inner = widget()) {
        QMdiSubWindow::setWidget(nullptr);
        delete inner;
    }
    imgCache.reset();
    CImgCacheFactory::getInstance()->cleanUp();
    kvoHandler.reset();
}

std::shared_ptr<CImgCache> QCustomMdiSubWindow::getImgCache()
{
    return imgCache;
}

void QCustomMdiSubWindow::setImgCache(std::shared_ptr<CImgCache> cache)
{
    imgCache = std::move(cache);
}

QString QCustomMdiSubWindow::iconForViewType(int type)
{
    switch (type) {
    case qvdefs::VIEW_STANDARD:
        return QStringLiteral(":/img/green/Section.svg");
    case qvdefs::VIEW_LAYOUT:
        return QStringLiteral(":/img/blue/Section.svg");
    case qvdefs::VIEW_3DPANO:
    case qvdefs::VIEW_2DPANO:
        return QStringLiteral(":/img/StyleQuarvind/Normal/Panorama.svg");
    case qvdefs::VIEW_CYLINDRICALSECTION:
        return QStringLiteral(":/img/StyleQuarvind/Normal/UnfoldEllipse.svg");
    case qvdefs::VIEW_POLYSECTION:
        return QStringLiteral(":/img/StyleQuarvind/Normal/UnfoldPolygon.svg");
    case qvdefs::VIEW_CURVESECTION:
        return QStringLiteral(":/img/StyleQuarvind/Normal/UnfoldCurve.svg");
    case qvdefs::VIEW_REG_SPLIT:
        return QStringLiteral(":/img/red/RegistrationEditor.svg");
    case qvdefs::VIEW_ADVIMPORTER:
        return QStringLiteral(":/img/blue/AdvancedImporter.svg");
    case qvdefs::VIEW_TRANSFORM:
        return QStringLiteral(":/img/blue/TransformationCalculator.svg");
    default:
        return QStringLiteral(":/img/blue/Mesh.svg");
    }
}

void QCustomMdiSubWindow::setWidget(QWidget *inner)
{
    QMdiSubWindow::setWidget(inner);
    if (auto *view = dynamic_cast<MVCViewBase *>(inner)) {
        setViewType(view->getViewType());
        setWindowIcon(sharedIcon(iconForViewType(viewType)));
    }
}

int QCustomMdiSubWindow::getViewType()
{
    return viewType;
}

void QCustomMdiSubWindow::setViewType(int type)
{
    viewType = type;
}

void QCustomMdiSubWindow::showMaximized()
{
    QWidget::showMaximized();
}

void QCustomMdiSubWindow::enterEvent(QEvent *event)
{
    if (QWidget *inner = widget()) {
        inner->setFocus(Qt::OtherFocusReason);
    }
    QMdiSubWindow::enterEvent(event);
}
