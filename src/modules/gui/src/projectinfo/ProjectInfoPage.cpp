#include "projectinfo/ProjectInfoPage.h"

#include "ProjectManager.h"
#include "QvpFileHandler.h"
#include "app/QuarvindApplication.h"
#include "config/ConfigFileHandler.h"
#include "defs/Units.h"
#include "index/ZRDx.h"
#include "platform/KillProcessHelper.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QThread>
#include <QVBoxLayout>

namespace {

QLabel *caption(QWidget *parent, const char *name, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QLabel *value(QWidget *parent, const char *name, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QString yesNo(bool on)
{
    return on ? ProjectInfoPage::tr("Yes") : ProjectInfoPage::tr("No");
}

} // namespace

void ProjectInfoPage::Form::setupUi(QDockWidget *dock)
{
    dock->setObjectName(QStringLiteral("ProjectInfoForm"));
    dock->resize(385, 540);
    dock->setWindowTitle(ProjectInfoPage::tr("Project Information"));
    dockWidgetContents = new QWidget(dock);
    dockWidgetContents->setObjectName(QStringLiteral("dockWidgetContents"));
    verticalLayout_3 = new QVBoxLayout(dockWidgetContents);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setSpacing(6);
    verticalLayout_3->setContentsMargins(6, 6, 6, 6);
    gridLayout = new QGridLayout;
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    QWidget *p = dockWidgetContents;

    gridLayout->addWidget(caption(p, "label", ProjectInfoPage::tr("File name:")), 0, 0);
    horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    le_name = new QLineEdit(p);
    le_name->setObjectName(QStringLiteral("le_name"));
    pb_rename = new QPushButton(ProjectInfoPage::tr("Rename"), p);
    pb_rename->setObjectName(QStringLiteral("pb_rename"));
    horizontalLayout->addWidget(le_name);
    horizontalLayout->addWidget(pb_rename);
    gridLayout->addLayout(horizontalLayout, 0, 1);

    gridLayout->addWidget(caption(p, "label_2", ProjectInfoPage::tr("Path:")), 2, 0);
    le_path = new QLineEdit(p);
    le_path->setObjectName(QStringLiteral("le_path"));
    le_path->setReadOnly(true);
    gridLayout->addWidget(le_path, 2, 1);

    const struct {
        int row;
        const char *captionName;
        const char *captionText;
        const char *valueName;
        const char *formText;
        QLabel **target;
    } rows[] = {
        {3, "label_4", QT_TR_NOOP("Type:"), "l_projtype", QT_TR_NOOP("Terrestrial"), &l_projtype},
        {5, "label_6", QT_TR_NOOP("Scan types:"), "l_scantypes", "", &l_scantypes},
        {6, "label_7", QT_TR_NOOP("Number of scan files:"), "l_scans", "", &l_scans},
        {7, "label_8", QT_TR_NOOP("Number of points:"), "l_points", "", &l_points},
        {8, "label_3", QT_TR_NOOP("Reflectivity:"), "l_refl", QT_TR_NOOP("No"), &l_refl},
        {9, "label_5", QT_TR_NOOP("Color:"), "l_color", QT_TR_NOOP("No"), &l_color},
        {10, "label_12", QT_TR_NOOP("Inclinometer:"), "l_inclinometer", QT_TR_NOOP("No"), &l_inclinometer},
        {12, "label_9", QT_TR_NOOP("CPUs:"), "l_cpus", "0", &l_cpus},
        {13, "label_10", QT_TR_NOOP("Free memory:"), "l_freemem", "0", &l_freemem},
        {14, "label_11", QT_TR_NOOP("Free HDD:"), "l_freeHDD", "0", &l_freeHDD},
    };
    for (const auto &r : rows) {
        gridLayout->addWidget(caption(p, r.captionName, ProjectInfoPage::tr(r.captionText)), r.row, 0);
        *r.target = value(p, r.valueName, *r.formText ? ProjectInfoPage::tr(r.formText) : QString());
        gridLayout->addWidget(*r.target, r.row, 1);
    }
    for (const char *name : {"line", "line_2"}) {
        auto *line = new QFrame(p);
        line->setObjectName(QString::fromLatin1(name));
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        gridLayout->addWidget(line, 11, name[4] ? 1 : 0);
    }
    gridLayout->addWidget(caption(p, "label_15", ProjectInfoPage::tr("Project name:")), 15, 0);
    le_project_name = new QLineEdit(p);
    le_project_name->setObjectName(QStringLiteral("le_project_name"));
    gridLayout->addWidget(le_project_name, 15, 1);
    gridLayout->addWidget(caption(p, "label_13", ProjectInfoPage::tr("Acquisition team:")), 16, 0);
    le_acquisitionTeam = new QLineEdit(p);
    le_acquisitionTeam->setObjectName(QStringLiteral("le_acquisitionTeam"));
    gridLayout->addWidget(le_acquisitionTeam, 16, 1);
    gridLayout->addWidget(caption(p, "label_14", ProjectInfoPage::tr("Comments:")), 17, 0,
                          Qt::AlignLeft | Qt::AlignTop);
    pte_comments = new QPlainTextEdit(p);
    pte_comments->setObjectName(QStringLiteral("pte_comments"));
    gridLayout->addWidget(pte_comments, 17, 1);
    gridLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 18, 0);
    gridLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 18, 1);
    verticalLayout_3->addLayout(gridLayout);
    dock->setWidget(dockWidgetContents);
}

ProjectInfoPage::ProjectInfoPage(QWidget *parent)
    : QDockWidget(parent)
{
    ui.setupUi(this);
    ui.le_name->setEnabled(false);
    ui.pb_rename->hide();
    // The project file is never written in this edition: its texts are
    // shown, not edited.
    ui.le_project_name->setReadOnly(true);
    ui.le_acquisitionTeam->setReadOnly(true);
    ui.pte_comments->setReadOnly(true);
    connect(&timer, &QTimer::timeout, this, &ProjectInfoPage::onConnect);
    timer.start(2000);
    reset();
}

ProjectInfoPage::~ProjectInfoPage() = default;

QString ProjectInfoPage::freeMemoryText(qint64 bytes)
{
    return QStringLiteral("%1 MB").arg(qvdefs::number2GroupedQString(bytes / 1048576));
}

QString ProjectInfoPage::freeDiskText(qint64 bytes)
{
    return QStringLiteral("%1 GB").arg(qvdefs::number2GroupedQString(bytes / 1073741824));
}

QString ProjectInfoPage::scanTypesText(bool anyRectlinear, bool anyCube)
{
    if (anyRectlinear && anyCube) {
        return tr("Mixed");
    }
    if (anyRectlinear) {
        return tr("Rectlinear");
    }
    if (anyCube) {
        return tr("Unordered");
    }
    return QString();
}

void ProjectInfoPage::reset()
{
    auto manager = ProjectManager::getInstance();
    const std::shared_ptr<QvpFileHandler> project = manager->getQvpFile();
    const std::shared_ptr<zrd::ZRDx> index = manager->getScanIndex();
    for (QLineEdit *field : {ui.le_name, ui.le_path}) {
        field->clear();
    }
    for (QLabel *label : {ui.l_projtype, ui.l_scans, ui.l_scantypes, ui.l_points}) {
        label->clear();
    }
    setEnabled(false);
    if (!project || !index) {
        return;
    }
    ui.le_project_name->setText(project->getName());
    ui.le_acquisitionTeam->setText(project->getOperator());
    ui.pte_comments->setPlainText(project->getComments());
    setEnabled(true);
    ui.l_projtype->setText(QvpFileHandler::projectTypeName(project->getProjectType()));
    ui.le_name->setText(QFileInfo(project->getPath()).completeBaseName());
    ui.le_path->setText(project->getPath());
    ui.l_scans->setText(QString::number(index->getScanIDs().size()));
    qint64 points = 0;
    bool rect = false, cube = false, refl = false, color = false, incl = false;
    index->getContentInfo(points, rect, cube, refl, color, incl);
    ui.l_scantypes->setText(scanTypesText(rect, cube));
    ui.l_points->setText(qvdefs::number2GroupedQString(points));
    ui.l_refl->setText(yesNo(refl));
    ui.l_color->setText(yesNo(color));
    ui.l_inclinometer->setText(yesNo(incl));
}

void ProjectInfoPage::onConnect()
{
    if (sender() == &timer) {
        refreshSystemLines();
    }
}

void ProjectInfoPage::refreshSystemLines()
{
    ui.l_cpus->setText(QStringLiteral("%1").arg(QThread::idealThreadCount()));
    ui.l_freemem->setText(freeMemoryText(getAvailablePhysicalMemory()));
    // The data folder's file system stands for the system drive; while the
    // folder is not made yet its nearest existing parent answers.
    QString folder = QDir::cleanPath(QuarvindApplication::currentDataPath());
    while (!QFileInfo::exists(folder) && folder != QFileInfo(folder).path()) {
        folder = QFileInfo(folder).path();
    }
    ui.l_freeHDD->setText(freeDiskText(getDiskFreeBytes(QFile::encodeName(folder).toStdString())));
}

void ProjectInfoPage::closeEvent(QCloseEvent *event)
{
    ConfigFileHandler::getInstance()->setBool(QStringLiteral("showProjInfo"), false);
    QDockWidget::closeEvent(event);
}
