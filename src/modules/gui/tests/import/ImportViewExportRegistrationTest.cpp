/*
 * Exports the poses of two scans through the import dock and checks the text file that results.
 * The scans go into a new project model, a modal answerer plays the user in the save dialog, and
 * the written bytes are then checked twice: raw for the line ends, and through awk for fields,
 * decimals and values. The answerer must be in place before the export opens its dialog.
 */
#include "import/MVCImportView.h"

#include "../project/ReleaseProject.h"

#include "ProjectManager.h"
#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "elements/ElementFactory.h"
#include "elements/ElementScan.h"
#include "messages/ModalAnswer.h"
#include "mvc/MVCModelBase.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>

namespace kvt_import_ImportViewExportRegistrationTest {

// "Export registration" of the import dock: one CR LF line per scan of the
// project, read back with awk as a user's script would.
TEST(ImportViewExportRegistrationTest, WritesEveryScanOfTheProject)
{
    const auto config = ConfigFileHandler::getInstance();
    const QString dir = QDir(kvtest::makeTempDir(QStringLiteral("exportreg"))).absolutePath();
    config->setQString(QStringLiteral("QVPPath"), dir);
    MVCModelBase *model = ProjectManager::getInstance()->requestNewModel();
    ASSERT_TRUE(model);
    const struct {
        const char *name;
        double x, kappa;
    } scans[] = {{" Scan 7 ", 1.25, M_PI / 2}, {"Second", -3.5, 0.0}};
    for (const auto &s : scans) {
        auto scan =
            std::dynamic_pointer_cast<ElementScan>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_SCAN));
        scan->setName(QString::fromUtf8(s.name));
        // A turn by kappa about z, with x in the last column of the first row; y and z stay 0. The
        // angle is expected in degrees, so pi / 2 has to come back as 90.
        cv::Mat_<double> m = cv::Mat_<double>::eye(4, 4);
        m(0, 0) = m(1, 1) = std::cos(s.kappa);
        m(1, 0) = std::sin(s.kappa);
        m(0, 1) = -std::sin(s.kappa);
        m(0, 3) = s.x;
        scan->setMotion(m);
        model->updateElement(scan, false);
    }

    QString startFolder;
    QString caption;
    ModalAnswer::setAnswerer([&](QDialog &dialog) {
        auto &files = dynamic_cast<QFileDialog &>(dialog);
        startFolder = files.directory().absolutePath();
        caption = files.windowTitle();
        files.selectFile(dir + QStringLiteral("/sub/poses"));
        // accept is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(&files, "accept");
    });
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/sub")));
    MVCImportView view;
    view.exportRegistration();
    ModalAnswer::setAnswerer({});
    EXPECT_EQ(caption, QStringLiteral("Save registration as"));
    EXPECT_EQ(startFolder, dir);
    // ".txt" appended, the folder remembered.
    const QString file = dir + QStringLiteral("/sub/poses.txt");
    EXPECT_EQ(config->getQString(QStringLiteral("QVPPath"), QString()), dir + QStringLiteral("/sub"));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // Equal counts show that no line feed stands without its carriage return, and a count of two
    // leaves no room for a header line.
    EXPECT_EQ(bytes.count("\r\n"), 2);
    EXPECT_EQ(bytes.count('\n'), 2);

    const QString awk = QStandardPaths::findExecutable(QStringLiteral("awk"));
    if (awk.isEmpty()) {
        kvtest::releaseProject();
        GTEST_SKIP() << "awk missing";
    }
    QProcess p;
    // Splitting at the point leaves the decimals in x[2] and k[2]; adding 0 then drops trailing
    // zeros, so 1.2500 prints as length 4 and value 1.25. Seven fields also show that the blanks
    // in " Scan 7 " no longer divide the name.
    p.start(awk, {QStringLiteral("BEGIN { RS = \"\\r\\n\" } { split($2, x, \".\"); split($7, k, \".\"); "
                                 "print $1, NF, length(x[2]), length(k[2]), $2 + 0, $7 + 0 }"),
                  file});
    ASSERT_TRUE(p.waitForFinished(20000));
    QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    lines.sort();
    EXPECT_EQ(lines, (QStringList{"Scan_7 7 4 5 1.25 90", "Second 7 4 5 -3.5 0"}));
    kvtest::releaseProject();
}

} // namespace kvt_import_ImportViewExportRegistrationTest
