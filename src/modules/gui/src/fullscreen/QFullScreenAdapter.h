#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

// Moves a viewer out of its place into a full-screen window of its own and
// back into exactly the same place, and saves screenshots. A member of the
// viewers; not a QObject.
class QFullScreenAdapter
{
public:
    // Asks for the file name of a screenshot: (parent, caption, proposed
    // file, filter) -> chosen name, empty when cancelled.
    using FileNameProvider =
        std::function<QString(QWidget *, const QString &, const QString &, const QString &)>;

    explicit QFullScreenAdapter(QWidget *viewer);
    ~QFullScreenAdapter();

    QFullScreenAdapter(const QFullScreenAdapter &) = delete;
    QFullScreenAdapter &operator=(const QFullScreenAdapter &) = delete;

    // True when the viewer was moved or its window state switched; false
    // when its place cannot be recorded (nothing changes then).
    bool toggleFullScreen();
    // True when an image file was written.
    bool saveScreenShot();

    bool isFullScreen() const;

    // The save dialog (or the installed provider): the chosen file name,
    // empty when cancelled.
    static QString askSaveFileName(QWidget *parent, const QString &caption, const QString &proposed,
                                   const QString &filter);
    // Replaces the save dialog (tests); an empty provider restores it.
    static void setFileNameProvider(FileNameProvider provider);
    // The folder the next save dialog opens in (empty: the desktop folder).
    static QString screenShotFolder();
    static void setScreenShotFolder(const QString &folder);

private:
    QPointer<QWidget> viewer;
    QPointer<QWidget> fullScreenWindow;
    QPointer<QWidget> homeParent;
    int index = 0;
    int row = 0;
    int column = 0;
};
