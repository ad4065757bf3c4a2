#pragma once

#include <QFrame>
#include <QObject>
#include <QString>

class QLabel;
class QProgressIndicator;

// Prepares the GUI environment before the main window exists (OpenGL format,
// crash-dump hand-over, language, style sheet, fonts, plug-ins) and shows the
// start window while the program starts and shuts down.
class InitQuarvind : public QObject
{
    Q_OBJECT
public:
    InitQuarvind();
    ~InitQuarvind() override;

    static void initOpenGL();
    static void bugreport();
    static QString getDebugFileName();
    // Outside the viewer edition: waits for, or ends, another running
    // instance. May end the process.
    static bool checkSingleInstance(const QString &exeName, const QString &fileToOpen);
    static QString initLanguage(const QString &language);
    static void updateStyle();
    static void initFont();

    void showVersion();
    void initScanReader();
    // Empties this process's temporary folder (and those of ended
    // processes) and hides the start window.
    void closeStartView();

    void setStatusText(const QString &text);
    QString statusText() const;
    QFrame *startWindow();

    // "<name> Version 3.9 Revision 8": one decimal for the version, the
    // shortest form for the revision.
    static QString versionLine(const QString &name, double version, double revision);
    // The file-dialog filter for the image formats the program writes.
    static QString getImageFileFilter();

signals:
    // Every text the status line shows, in order (for the shut-down log and tests).
    void statusChanged(const QString &text);

private:
    QFrame window;
    QLabel *logoLabel = nullptr;
    QLabel *versionLabel = nullptr;
    QLabel *statusLabel = nullptr;
    // Owned; no parent until the layout takes it.
    QProgressIndicator *busyIndicator = nullptr;
};
