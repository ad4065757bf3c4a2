#pragma once

// Layout elements and a stand-in converter for the tests of the layout job
// and the job thread that starts it.
#include "MadeLayout.h"
#include "QvpFileHandler.h"
#include "defs/EnumTexts.h"
#include "defs/SheetTypes.h"
#include "defs/TaskStatus.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementProcessable.h"
#include "files/AtomicFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <memory>
#include <vector>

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

// What a stand-in converter does (body) and how the layout job ends: its
// status, whether the layout file is there, the outcome's text (for the
// log) and the converter's reason (for the user).
struct ConverterCase
{
    const char *name;
    QString body;
    int status;
    bool file;
    const char *text;
    const char *reason = "";
};

// A converter that renders (copies a layout file of one empty layout sheet,
// written to folder/made.kvo, to the output), one that fails, one that
// refuses the job after lines of its log, and one that reports success
// without writing the file.
inline std::vector<ConverterCase> converterCases(const QString &folder)
{
    const QString layout = folder + QStringLiteral("/made.kvo");
    EXPECT_TRUE(AtomicFile::writeFile(
        layout, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KVO version=\"4\">\n"
                "<Sheet id=\"0\" type=\"layout\" projection=\"top\" unit=\"m\"/>\n</KVO>\n"));
    return {
        {"renders", QStringLiteral("echo 'Progress 50 Scan 1 of 1: A'\ncp '%1' \"$out\"\n").arg(layout),
         ElementProcessable::JOB_DONE, true, ""},
        {"fails", QStringLiteral("echo 'ZrdConverter: the scan container x does not read' >&2\nexit 1\n"),
         int(qvdefs::STATUSERROR_LAYOUT), false, "ZrdConverter: the scan container x does not read",
         "the scan container x does not read"},
        {"refuses",
         QStringLiteral("echo 'Folder made private (mode 0700, was 0755): /c/Kelvane' >&2\n"
                        "echo 'ZrdConverter: the job file'\\''s password does not open the enciphered scan 1 (B) of "
                        "the scan index /p/s.zrdx' >&2\nexit 1\n"),
         int(qvdefs::STATUSERROR_LAYOUT), false,
         "Folder made private (mode 0700, was 0755): /c/Kelvane\nZrdConverter: the job file's password does not open "
         "the enciphered scan 1 (B) of the scan index /p/s.zrdx",
         "the job file's password does not open the enciphered scan 1 (B) of the scan index /p/s.zrdx"},
        {"reports success without a file", QStringLiteral("exit 0\n"), int(qvdefs::STATUSERROR_LAYOUT), false,
         "layout file not found"},
    };
}

} // namespace layoutjobtest
