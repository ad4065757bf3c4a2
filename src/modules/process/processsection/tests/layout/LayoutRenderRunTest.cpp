#include "layout/LayoutRenderRun.h"

#include "MadeLayout.h"
#include "TestEnv.h"
#include "defs/ElementTypes.h"
#include "defs/EnumTexts.h"
#include "defs/SheetTypes.h"
#include "elements/ElementBaseSection.h"
#include "files/AtomicFile.h"
#include "import/ConverterRunner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QDomDocument>
#include <QFileInfo>

#include <functional>

namespace kvt_layout_LayoutRenderRunTest {

namespace {

using layoutjobtest::writeMadeLayout;

// A top view of a box 10 m x 6 m x 4 m, writing folder/name.kvo.
std::shared_ptr<ElementBaseSection> layoutIn(const QString &folder, const QString &name)
{
    auto section = std::make_shared<ElementBaseSection>();
    section->setType(qvdefs::TYPE_SECTION);
    section->setProjection(qvdefs::PROJECTION_FRONT);
    const cv::Mat_<double> view = qvdefs::getProjectionMotion(qvdefs::PROJECTION_TOP).clone();
    section->setProjectM(view);
    section->setViewProjection(qvdefs::PROJECTION_TOP);
    section->setViewMatrix(view);
    section->setLivesProjM(view.clone());
    const cv::Mat_<double> back = view.inv();
    const double faces[8][3] = {{0, 0, 0}, {0, 0, 0}, {5, 0, 0}, {-5, 0, 0}, {0, 3, 0}, {0, -3, 0}, {0, 0, 2}, {0, 0, -2}};
    for (int k = 2; k <= 7; ++k) {
        section->handles.insert(
            k, cv::Mat(back * (cv::Mat_<double>(4, 1) << faces[k][0], faces[k][1], faces[k][2], 1.0)));
    }
    section->setOutputFile(folder + QLatin1Char('/') + name + QStringLiteral(".kvo"));
    section->setTileRes(0.01);
    section->setImgTileSize(10.0);
    section->setSheetTypes(qvdefs::SHEET_LAYOUT | qvdefs::SHEET_ELEVATION);
    return section;
}

// A stand-in converter: a shell script that does what body says.
QString standInConverter(const QString &folder, const QString &body)
{
    const QString path = folder + QStringLiteral("/converter.sh");
    QFile script(path);
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n" + body.toUtf8());
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

} // namespace

TEST(LayoutRenderRunTest, ComputesWhenTheFileIsMissingOrMadeWithOtherSettings)
{
    const QString folder = kvtest::makeTempDir(QStringLiteral("render"));
    auto made = layoutIn(folder, QStringLiteral("Section_1"));
    QString why;
    EXPECT_TRUE(layoutrender::needsRender(*made, &why));
    EXPECT_EQ(why, QStringLiteral("the layout file is missing"));
    ASSERT_NO_FATAL_FAILURE(writeMadeLayout(*made));
    EXPECT_FALSE(layoutrender::needsRender(*made, &why));

    const struct {
        const char *name;
        std::function<void(ElementBaseSection &)> change;
        const char *why;
    } cases[] = {
        {"box", [](ElementBaseSection &s) { s.setBoxBound(3.0, 6); }, "the box differs from the layout file"},
        {"resolution", [](ElementBaseSection &s) { s.setTileRes(0.02); }, "the resolution differs from the layout file"},
        {"tile width", [](ElementBaseSection &s) { s.setImgTileSize(20.0); },
         "the resolution differs from the layout file"},
        {"sheets", [](ElementBaseSection &s) { s.setSheetTypes(qvdefs::SHEET_LAYOUT); },
         "the sheet kinds differ from the layout file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto edited = std::make_shared<ElementBaseSection>();
        made->clone(edited);
        c.change(*edited);
        EXPECT_TRUE(layoutrender::needsRender(*edited, &why));
        EXPECT_EQ(why, QLatin1String(c.why));
        // A standard view that exists is never computed again.
        edited->setStandardView(true);
        EXPECT_FALSE(layoutrender::needsRender(*edited));
    }
    // A file without the kept settings was made elsewhere and stays.
    ASSERT_TRUE(QDir(folder + QStringLiteral("/Section_1_info")).removeRecursively());
    auto edited = std::make_shared<ElementBaseSection>();
    made->clone(edited);
    edited->setTileRes(0.02);
    EXPECT_FALSE(layoutrender::needsRender(*edited));
}

// How the converter's end is told. A stop signal from outside this program
// (a logout, kill, `timeout`) stops the converter as this program's own
// stop would: the job did not fail by a reason of its own, and the end says
// that a signal came. A reason of the converter's is told as it is; a
// converter killed by a signal is told with that signal.
TEST(LayoutRenderRunTest, TheEndOfTheConverterIsToldAsItCame)
{
    const struct {
        const char *name;
        const char *body;
        const char *reason;
        const char *abnormal; // a piece of it; empty: none
    } cases[] = {
        {"stop signal from outside",
         "trap 'echo \"ZrdConverter: stopped; the layout file was not written\" >&2; exit 1' TERM\n"
         "echo 'Progress 1 Scan 1 of 1: A'\nkill -TERM $$\nsleep 5\n",
         "", "ended by a stop signal (SIGTERM, SIGHUP or SIGINT) from outside this program"},
        {"own reason", "echo 'ZrdConverter: the scans hold no point in the box' >&2\nexit 1\n",
         "the scans hold no point in the box", ""},
        {"killed", "kill -KILL $$\n", "", "signal 9"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = kvtest::makeTempDir(QStringLiteral("renderend"));
        ConverterRunner::setProcessProgram(standInConverter(folder, QLatin1String(c.body)));
        const layoutrender::Outcome outcome =
            layoutrender::run(layoutIn(folder, QStringLiteral("Section_end")), folder + QStringLiteral("/P.qvp"),
                              folder + QStringLiteral("/s.zrdx"), QString(), {}, [] { return false; });
        ConverterRunner::setProcessProgram(QString());
        EXPECT_FALSE(outcome.ok);
        EXPECT_FALSE(outcome.stopped);
        EXPECT_EQ(outcome.reason, QLatin1String(c.reason));
        if (*c.abnormal) {
            EXPECT_TRUE(outcome.abnormal.contains(QLatin1String(c.abnormal))) << outcome.abnormal.toStdString();
        } else {
            EXPECT_TRUE(outcome.abnormal.isEmpty()) << outcome.abnormal.toStdString();
        }
    }
}

} // namespace kvt_layout_LayoutRenderRunTest
