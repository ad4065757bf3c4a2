/*
 * Switches a viewer between its normal place and a full-screen window, and captures the active
 * window as an image file. Leaving the normal place records the parent and the index or grid cell,
 * and the next toggle uses them to put the viewer back. A set fullScreenWindow is what marks the
 * full-screen state. The screenshot folder and the file name provider are function-level statics,
 * so all adapters of the program share them.
 */
#include "fullscreen/QFullScreenAdapter.h"

#include "fullscreen/ImageFileSuffix.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QSplitter>
#include <QStandardPaths>
#include <QWindow>

namespace {

// Built on first use and kept until the program ends; the returned reference is used for reading
// and writing.
QString &rememberedFolder()
{
    static QString folder;
    return folder;
}

QFullScreenAdapter::FileNameProvider &provider()
{
    static QFullScreenAdapter::FileNameProvider p;
    return p;
}

// Takes the first desktop location that exists as a folder, and the home folder if there is none.
QString defaultFolder()
{
    const QStringList desktops = QStandardPaths::standardLocations(QStandardPaths::DesktopLocation);
    for (const QString &desktop : desktops) {
        if (QFileInfo(desktop).isDir()) {
            return desktop;
        }
    }
    return QDir::homePath();
}

} // namespace

QFullScreenAdapter::QFullScreenAdapter(QWidget *adapted)
    : viewer(adapted)
{
}

QFullScreenAdapter::~QFullScreenAdapter()
{
    delete fullScreenWindow.data();
}

bool QFullScreenAdapter::isFullScreen() const
{
    return !fullScreenWindow.isNull();
}

void QFullScreenAdapter::setFileNameProvider(FileNameProvider p)
{
    provider() = std::move(p);
}

// An empty std::function tests false, which selects the normal file dialog.
QString QFullScreenAdapter::askSaveFileName(QWidget *parent, const QString &caption, const QString &proposed,
                                           const QString &filter)
{
    return provider() ? provider()(parent, caption, proposed, filter)
                      : QFileDialog::getSaveFileName(parent, caption, proposed, filter);
}

QString QFullScreenAdapter::screenShotFolder()
{
    return rememberedFolder();
}

void QFullScreenAdapter::setScreenShotFolder(const QString &folder)
{
    rememberedFolder() = folder;
}

// A viewer without a parent is a window itself and just has its state flipped. Otherwise a set
// fullScreenWindow means the way back, and an unset one the way out. On the way out the place is
// looked up completely before anything is moved, so a false return leaves the layout untouched.
bool QFullScreenAdapter::toggleFullScreen()
{
    if (!viewer) {
        return false;
    }
    QWidget *parent = viewer->parentWidget();
    if (!parent) {
        viewer->setWindowState(viewer->windowState() ^ Qt::WindowFullScreen);
        viewer->show();
        return true;
    }

    if (fullScreenWindow) {
        QWidget *home = homeParent.data();
        // Inserting into the old splitter or layout also takes the viewer out of the full-screen
        // window. This has to precede the deletion below, because a window deletes its children
        // with it.
        if (auto *splitter = qobject_cast<QSplitter *>(home)) {
            splitter->insertWidget(index, viewer);
        } else if (home && home->layout()) {
            if (auto *box = qobject_cast<QBoxLayout *>(home->layout())) {
                box->insertWidget(index, viewer);
            } else if (auto *grid = qobject_cast<QGridLayout *>(home->layout())) {
                grid->addWidget(viewer, row, column);
            }
        }
        // Qt hides a widget when its parent changes, so it has to be shown again.
        viewer->show();
        fullScreenWindow->hide();
        fullScreenWindow->deleteLater();
        // deleteLater destroys the window only once the event loop runs; clearing the pointer now
        // makes isFullScreen correct immediately.
        fullScreenWindow.clear();
        index = 0;
        return true;
    }

    // A QSplitter manages its children without a layout, so a parent with no layout is tried as a
    // splitter. Layouts other than box and grid are refused.
    QLayout *layout = parent->layout();
    if (!layout) {
        auto *splitter = qobject_cast<QSplitter *>(parent);
        if (!splitter) {
            return false;
        }
        index = splitter->indexOf(viewer);
    } else if (auto *box = qobject_cast<QBoxLayout *>(layout)) {
        index = box->indexOf(viewer);
    } else if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
        const int columns = qMax(1, grid->columnCount());
        bool found = false;
        const int cells = grid->rowCount() * columns;
        // Walks the cells row by row with one counter: with 3 columns, i = 5 is row 1, column 2.
        for (int i = 0; i < cells && !found; ++i) {
            const int r = i / columns;
            const int c = i % columns;
            QLayoutItem *item = grid->itemAtPosition(r, c);
            // An empty cell is skipped.
            if (item && item->widget() == viewer) {
                row = r;
                column = c;
                found = true;
            }
        }
        if (!found) {
            return false;
        }
    } else {
        return false;
    }

    // Must be stored before addWidget below, which gives the viewer a new parent.
    homeParent = parent;
    auto *window = new QWidget;
    window->setContentsMargins(0, 0, 0, 0);
    // The window has no windowHandle before it is first shown, and setScreen needs one. Showing it
    // normally first lets the full-screen state land on the screen of the active window.
    window->showNormal();
    if (QWidget *active = QApplication::activeWindow()) {
        if (window->windowHandle() && active->screen()) {
            window->windowHandle()->setScreen(active->screen());
        }
    }
    auto *box = new QVBoxLayout(window);
    box->setContentsMargins(1, 1, 1, 1);
    box->addWidget(viewer);
    window->showFullScreen();
    viewer->setFocus(Qt::OtherFocusReason);
    fullScreenWindow = window;
    return true;
}

// Returns false when the user cancels, when there is nothing to capture and when writing fails.
bool QFullScreenAdapter::saveScreenShot()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (!screens.isEmpty()) {
        screen = screens.first();
    }
    if (viewer) {
        QScreen *own = viewer->screen();
        const int number = screens.indexOf(own);
        qDebug().noquote() << QStringLiteral("Capture on Screen: ") + QString::number(number);
        // The viewer's own screen wins over the first one; indexOf gives -1 for an unlisted
        // screen, and the first is then kept.
        if (number >= 0 && number < screens.size()) {
            screen = screens.at(number);
        }
    }
    // The picture is taken before the save dialog opens, so the dialog does not appear in it. With
    // no window to grab the image stays null, which saveImageFile refuses.
    QImage image;
    QWidget *active = QApplication::activeWindow();
    if (!active) {
        active = viewer ? viewer->window() : nullptr;
    }
    if (screen && active) {
        image = screen->grabWindow(active->winId()).toImage();
        if (image.isNull()) {
            // Platforms without a screen grab (offscreen) render the widget.
            image = active->grab().toImage();
        }
    }

    if (rememberedFolder().isEmpty()) {
        rememberedFolder() = defaultFolder();
    }
    const QString proposed = rememberedFolder() + QStringLiteral("/screenShot.png");
    const QString caption = QApplication::translate("QFullScreenAdapter", "Save Image File as");
    const QString filter = QApplication::translate("QFullScreenAdapter", "Image files")
                           + QStringLiteral(" (*.png; *.jpg; *.tif; *.bmp)") + QStringLiteral(";; PNG (*.png)")
                           + QStringLiteral(";; JPG (*.jpg)") + QStringLiteral(";; TIFF (*.tif)")
                           + QStringLiteral(";; BMP (*.bmp)");
    QString name = askSaveFileName(viewer, caption, proposed, filter);
    if (name.isEmpty()) {
        return false;
    }
    name = qvdefs::withImageSuffix(name);
    // Taken from the completed name and before writing, so the next dialog opens in this folder
    // even if the write fails.
    rememberedFolder() = QFileInfo(name).absolutePath();
    return qvdefs::saveImageFile(image, name);
}
