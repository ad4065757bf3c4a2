// The annotation export: asks for the drawing's name and hands the project
// file to the converter's annotation export.
#include "dialogs/AnnotationExportDlg.h"

#include "ProjectManager.h"
#include "QvpFileHandler.h"
#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "defs/ExportTypes.h"
#include "dialogs/AnnotationKeys.h"
#include "export/KvoExport.h"
#include "files/FileNames.h"
#include "files/FileSystemHelpers.h"
#include "widgets/FileChooser.h"
#include "messages/ModalAnswer.h"
#include "messages/StandardMessages.h"
#include "widgets/QMultiComboBox.h"

#include <QApplication>
#include <QDebug>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

} // namespace

AnnotationExportDlg::AnnotationExportDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AnnotationExportForm"));
    setWindowModality(Qt::WindowModal);
    setModal(true);
    resize(298, 102);
    setWindowTitle(QCoreApplication::translate("AnnotationExportForm", "Export Elements"));

    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    auto *groupBox = new QGroupBox(QCoreApplication::translate("AnnotationExportForm", "Export Elements"), this);
    groupBox->setObjectName(QStringLiteral("groupBox_2"));
    verticalLayout->addWidget(groupBox);
    auto *verticalLayout3 = new QVBoxLayout(groupBox);
    verticalLayout3->setObjectName(QStringLiteral("verticalLayout_3"));
    auto *grid = new QGridLayout();
    grid->setObjectName(QStringLiteral("gridLayout"));
    verticalLayout3->addLayout(grid);

    auto *label = new QLabel(QCoreApplication::translate("AnnotationExportForm", "Types:"), groupBox);
    label->setObjectName(QStringLiteral("label"));
    grid->addWidget(label, 1, 0);
    cb_types = new QMultiComboBox(groupBox);
    cb_types->setObjectName(QStringLiteral("cb_types"));
    cb_types->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    cb_types->setMinimumWidth(220);
    grid->addWidget(cb_types, 1, 1);
    auto *label2 = new QLabel(QString(), groupBox);
    label2->setObjectName(QStringLiteral("label_2"));
    grid->addWidget(label2, 3, 0);
    pb_export = new QPushButton(QCoreApplication::translate("AnnotationExportForm", "Export"), groupBox);
    pb_export->setObjectName(QStringLiteral("pb_export"));
    grid->addWidget(pb_export, 3, 1);

    connect(pb_export, &QPushButton::pressed, this, &AnnotationExportDlg::onButton);
    cb_types->setDisplayText(tr("Element types"));
    types.insert(cb_types->count(), qvdefs::TYPE_SECTION);
    cb_types->addItem(tr("Layout & Section"), true);
    types.insert(cb_types->count(), qvdefs::TYPE_DIST);
    cb_types->addItem(tr("Distance"), true);
}

AnnotationExportDlg::~AnnotationExportDlg() = default;

bool AnnotationExportDlg::choose()
{
    auto config = ConfigFileHandler::getInstance();
    const QString folder = config->getQString(kQvpPathKey, QString());
    const QString filter = tr("All supported") + QStringLiteral(" (") + QStringLiteral("*.dwg; ") +
                           QStringLiteral("*.dxf") + QStringLiteral(")");
    // A proposal ending in "/" opens the folder with an empty name field.
    QString file = filechooser::saveFile(QApplication::activeWindow(), tr("Save Elements as"),
                                         folder.isEmpty() ? QString() : folder + QLatin1Char('/'), filter);
    if (!file.isEmpty() && !qvdefs::isLatin1FileName(QFileInfo(file).fileName())) {
        StandardMessages::getInstance()->showMessage(qvdefs::MESSAGE_FILENAME_NOT_LATIN1,
                                                     QApplication::activeWindow());
        file.clear();
    }
    if (file.isEmpty()) {
        return false;
    }
    const QString chosen = file;
    const QString lower = file.toLower();
    if (!lower.endsWith(QLatin1String(".dwg")) && !lower.endsWith(QLatin1String(".dxf"))) {
        file += QStringLiteral(".dwg");
    }
    config->setQString(kQvpPathKey, QFileInfo(file).path());
    // The drawing is written as DXF: the file chooser asked about the name
    // typed, so a different DXF file of that name is asked about here, as the
    // chooser would have, before it is replaced.
    const QString written =
        file.endsWith(QLatin1String(".dxf"), Qt::CaseInsensitive) ? file : qvdefs::changeSuffix(file, QStringLiteral("dxf"));
    if (written != chosen && QFileInfo::exists(written)) {
        QMessageBox box(QMessageBox::Warning, tr("Save Elements as"),
                        tr("The drawing is written as DXF, and %1 already exists.\nDo you want to replace it?")
                            .arg(QFileInfo(written).fileName()),
                        QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
        box.setDefaultButton(QMessageBox::No);
        if (ModalAnswer::exec(box) != QMessageBox::Yes) {
            qWarning().noquote() << QStringLiteral("Export Annotations: ") + written + QStringLiteral(" kept, nothing written");
            return false;
        }
    }

    const std::shared_ptr<QvpFileHandler> project = ProjectManager::getInstance()->getQvpFile();
    if (!project) {
        qWarning().noquote() << QStringLiteral("Export Annotations: no project open");
        return false;
    }
    const bool dwg = file.toLower().endsWith(QLatin1String(".dwg"));
    // The converter writes DXF; the log names the file it really writes.
    qDebug().noquote() << QStringLiteral("Export Annotations to: ") + qvdefs::changeSuffix(file, QStringLiteral("dxf"));
    return qvdefs::writeQVPAnnotations2DXFDWG(project->getPath(), file, dwg ? qvdefs::EXPORT_DWG : qvdefs::EXPORT_DXF);
}

void AnnotationExportDlg::onButton()
{
    if (sender() != pb_export) {
        return;
    }
    choose();
    done(0);
}
