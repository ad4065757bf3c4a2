#pragma once

#include <QFrame>
#include <QObject>
#include <QString>

class QLabel;
class QProgressBar;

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
    QFrame *startWindow();

private:
    QFrame window;
    QLabel *logoLabel = nullptr;
    QLabel *versionLabel = nullptr;
    QLabel *organisationLabel = nullptr;
    QLabel *statusLabel = nullptr;
    QProgressBar *busyIndicator = nullptr;
};
