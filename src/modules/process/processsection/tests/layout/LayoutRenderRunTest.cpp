#include "layout/LayoutRenderRun.h"

#include "MadeLayout.h"
#include "TestEnv.h"
#include "defs/ElementTypes.h"
#include "defs/EnumTexts.h"
#include "defs/SheetTypes.h"
#include "elements/ElementBaseSection.h"
#include "files/AtomicFile.h"

#include <gtest/gtest.h>

#include <QDir>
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

} // namespace kvt_layout_LayoutRenderRunTest
