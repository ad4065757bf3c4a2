#pragma once

#include <QDockWidget>
#include <QTimer>

class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// The "Project Information" dock: facts about the open project and, every
// two seconds, the processors, free memory and free disk space of the
// machine. The project's name, team and comments are shown read-only: this
// edition never writes the project file, so edits would be lost.
class ProjectInfoPage : public QDockWidget
{
    Q_OBJECT
public:
    explicit ProjectInfoPage(QWidget *parent = nullptr);
    ~ProjectInfoPage() override;

    // "%1 MB" of the available bytes, grouped by thousands.
    static QString freeMemoryText(qint64 bytes);
    // "%1 GB" of the free bytes, grouped by thousands.
    static QString freeDiskText(qint64 bytes);
    // The scan-kind line: "Mixed", "Rectlinear", "Unordered" or empty.
    static QString scanTypesText(bool anyRectlinear, bool anyCube);

public slots:
    void reset();
    void onConnect();

protected:
    void closeEvent(QCloseEvent *event) override;

public:
    // The processors, free memory and free disk lines (the timer's work).
    void refreshSystemLines();

private:

    // The generated form "ProjectInfoForm".
    struct Form {
        QWidget *dockWidgetContents = nullptr;
        QVBoxLayout *verticalLayout_3 = nullptr;
        QGridLayout *gridLayout = nullptr;
        QHBoxLayout *horizontalLayout = nullptr;
        QLineEdit *le_name = nullptr;
        QPushButton *pb_rename = nullptr;
        QLineEdit *le_path = nullptr;
        QLabel *l_projtype = nullptr;
        QLabel *l_scantypes = nullptr;
        QLabel *l_scans = nullptr;
        QLabel *l_points = nullptr;
        QLabel *l_refl = nullptr;
        QLabel *l_color = nullptr;
        QLabel *l_inclinometer = nullptr;
        QLabel *l_cpus = nullptr;
        QLabel *l_freemem = nullptr;
        QLabel *l_freeHDD = nullptr;
        QLineEdit *le_project_name = nullptr;
        QLineEdit *le_acquisitionTeam = nullptr;
        QPlainTextEdit *pte_comments = nullptr;
        void setupUi(QDockWidget *dock);
    };

    QTimer timer;
    Form ui;
};
