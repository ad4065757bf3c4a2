/*
 * Writes the scans of the open model to a text file in metres and remembers the folder the user
 * chose for the next call.
 */
#include "import/MVCImportView.h"

#include "ProjectManager.h"
#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "export/KvoExportText.h"
#include "widgets/FileChooser.h"
#include "mvc/MVCModelBase.h"

#include <QApplication>
#include <QDebug>
#include <QFileInfo>

void MVCImportView::exportRegistration()
{
    const auto config = ConfigFileHandler::getInstance();
    const QString folder = config->getQString(QStringLiteral("QVPPath"), QString());
    const QString filter = tr("All supported") + QStringLiteral(" (") + QStringLiteral("*.txt ") +
                           QStringLiteral(")") + QStringLiteral(";; TXT (*.txt)");
    // A trailing "/" opens the folder itself with an empty name.
    QString file = filechooser::saveFile(QApplication::activeWindow(), tr("Save registration as"),
                                         folder.isEmpty() ? QString() : folder + QLatin1Char('/'), filter);
    // An empty name ends the call before the stored folder changes.
    if (file.isEmpty()) {
        return;
    }
    // The test ignores case: "a.TXT" stays as it is, "a.csv" becomes "a.csv.txt".
    if (!file.toLower().endsWith(QLatin1String(".txt"))) {
        file += QStringLiteral(".txt");
    }
    // Stored before the write, so the folder is remembered even when no model is open or nothing
    // gets written.
    config->setQString(QStringLiteral("QVPPath"), QFileInfo(file).absolutePath());
    if (MVCModelBase *model = ProjectManager::getInstance()->getMVCModel()) {
        if (!qvdefs::writeScanPositionsTXT(file, model->getElementsOfType(qvdefs::TYPE_SCAN), qvdefs::UNIT_METER)) {
            qDebug().noquote() << "Export registration: nothing written to" << file;
        }
    }
}
