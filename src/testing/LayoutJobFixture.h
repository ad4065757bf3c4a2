#pragma once

// Layout elements and a stand-in converter for the tests of the layout job
// and the job thread that starts it.
#include "MadeLayout.h"
#include "QvpFileHandler.h"
#include "defs/EnumTexts.h"
#include "defs/SheetTypes.h"
#include "elements/ElementBaseSection.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <memory>

namespace layoutjobtest {

// A layout element around two scan positions, writing folder/name.kvo, with
// no export ticked.
inline std::shared_ptr<ElementBaseSection> layoutAroundTwoScans(const QString &folder, const QString &name)
{
    cv::Mat_<double> a = cv::Mat_<double>::eye(4, 4), b = cv::Mat_<double>::eye(4, 4);
    b(0, 3) = 4.0;
    b(2, 3) = 2.0;
    auto section = QvpFileHandler::getLayoutSettings({folder + QStringLiteral("/s.zrdx")}, QString(), {0, 1}, {a, b},
                                                     {}, folder + QLatin1Char('/') + name + QStringLiteral(".kvo"),
                                                     qvdefs::PROJECTION_TOP, 5.0);
    section->setTileRes(0.01);
    section->setImgTileSize(10.0);
    section->setSheetTypes(qvdefs::SHEET_LAYOUT | qvdefs::SHEET_ELEVATION);
    section->setExportType(-1, false);
    return section;
}

// A stand-in converter: a shell script doing what the case asks (body, with
// $out the job file's output), recording in folder its arguments ("args"),
// the job file it was given ("job") and that file's mode ("mode").
inline QString standInConverter(const QString &folder, const QString &body)
{
    const QString path = folder + QStringLiteral("/converter.sh");
    QFile script(path);
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\n"
                                "echo \"$@\" > '%1/args'\n"
                                "cp \"$2\" '%1/job'\n"
                                "stat -c %a \"$2\" > '%1/mode'\n"
                                "out=$(sed -n 's:.*<Output>\\(.*\\)</Output>.*:\\1:p' \"$2\")\n")
                     .arg(folder)
                     .toUtf8() +
                 body.toUtf8());
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

} // namespace layoutjobtest
