#pragma once

#include "import/ImportDlgForm.h"
#include "status/CStatusAdapter.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>

class ImportHelper;
class QCloseEvent;
class QEvent;
class QTimer;

// The modal "New project" dialog: the short way from scanner files to a new
// project. "Open scan data" has the import helper determine the scans and
// proposes the project type with its options; "Save to" names the project
// file, and 100 ms later the run starts by itself: the project is created,
// the external converters turn the scans into the project's containers and
// the dialog closes with the code the main window opens the project by:
//
//   0  imported, the scans count as registered ("Available" checked)
//   1  stopped: "Abort", Escape or the window closed (also before a run)
//   2  the import failed
//   3  imported, the scans are unregistered
//   4  "Advanced importer"
//
// Only a run that created its project removes it again (abort, failure); a
// project of the chosen name that existed before is replaced only once the
// new project file has been written, and closing before a run deletes
// nothing. The encryption password reaches the converter only through the
// helper's job file.
class ImportDlg : public QDialog, public CStatusAdapter
{
    Q_OBJECT
public:
    explicit ImportDlg(QWidget *parent = nullptr);
    ~ImportDlg() override;

    // The project file chosen with "Save to"; read by the caller after exec().
    QString projectFile;
    ImportDlgForm ui;

    std::shared_ptr<ImportHelper> getImportHelper() const { return importHelper; }
    const QStringList &getScanFiles() const { return scanFiles; }
    const QStringList &getStandardLayoutFiles() const { return standardLayoutFiles; }
    const QStringList &getScanIndexFiles() const { return scanIndexFiles; }

    // The helper's status arrives here (the dialog is its master).
    void setStatus(QString text, float progress, float maximum) override;

    // Writes the options of the form into the helper's scan-source
    // properties (onStart does so before every run).
    void writeScanSourceProperties();

    // The project file name proposed for the first scanner file.
    static QString proposedProjectName(const QStringList &scanFiles);
    // The factor that turns coordinates in the unit of cb_unit's item
    // unitIndex, scaled by scale, into metres.
    static double unitMultiplier(double scale, int unitIndex);

public slots:
    void onAdvanced();
    void checkPassword();
    void onImport();
    void onOutput();
    void onStart();
    void SetProgressStatus(QString status, float progress = -1, float maximum = -1);
    void stopImport();
    void onFinished(int code);
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void onChangeProjectType(int type);
    // Escape: stops a run like "Abort"; never reports success.
    void reject() override;

private:
    void enableAfterRun();

    std::shared_ptr<ImportHelper> importHelper;
    QStringList standardLayoutFiles;
    QStringList scanFiles;
    QStringList scanIndexFiles;
    // This run has created projectFile: only then does stopping remove it.
    bool projectCreated = false;
    // Starts the run 100 ms after "Save to"; stopped when the dialog stops.
    QTimer *startTimer = nullptr;
};
