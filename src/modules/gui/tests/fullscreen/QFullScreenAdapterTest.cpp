/*
 * Switches viewers to full screen and back from several kinds of parent, and checks that each
 * returns to the exact place it left or that nothing moved at all. The screenshot tests replace
 * the file dialog with a provider function, so that the proposed names can be recorded and the
 * answers chosen. Provider and last folder are static in the adapter and therefore shared by all
 * adapters, so the test sets both itself.
 */
#include "fullscreen/QFullScreenAdapter.h"

#include "fullscreen/ImageFileSuffix.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QProcess>
#include <QSplitter>
#include <QStackedLayout>
#include <QStandardPaths>

namespace kvt_fullscreen_QFullScreenAdapterTest {

TEST(QFullScreenAdapterTest, ASplitterPaneComesBackToItsPlace)
{
    QSplitter splitter;
    auto *first = new QWidget(&splitter);
    auto *viewer = new QWidget(&splitter);
    auto *third = new QWidget(&splitter);
    splitter.show();
    QFullScreenAdapter adapter(viewer);
    ASSERT_TRUE(adapter.toggleFullScreen());
    EXPECT_TRUE(adapter.isFullScreen());
    // The viewer is taken out of the splitter while it is full screen; index -1 means it is no
    // longer a pane.
    EXPECT_EQ(splitter.indexOf(viewer), -1);
    EXPECT_TRUE(viewer->window()->isFullScreen());
    ASSERT_TRUE(adapter.toggleFullScreen());
    EXPECT_FALSE(adapter.isFullScreen());
    EXPECT_EQ(splitter.indexOf(first), 0);
    // Index 1 again, between its old neighbours: appending it on return would give 2.
    EXPECT_EQ(splitter.indexOf(viewer), 1);
    EXPECT_EQ(splitter.indexOf(third), 2);
}

TEST(QFullScreenAdapterTest, AGridCellComesBackToItsPlace)
{
    QWidget host;
    auto *grid = new QGridLayout(&host);
    auto *viewer = new QWidget;
    // Cell (0, 1) stays empty: it is skipped while the viewer is searched.
    grid->addWidget(new QWidget, 0, 0);
    // The layout belongs to the host, so adding the viewer also makes the host its parent.
    grid->addWidget(viewer, 1, 0);
    grid->addWidget(new QWidget, 1, 1);
    host.show();
    QFullScreenAdapter adapter(viewer);
    ASSERT_TRUE(adapter.toggleFullScreen());
    EXPECT_NE(viewer->parentWidget(), &host);
    ASSERT_TRUE(adapter.toggleFullScreen());
    EXPECT_EQ(viewer->parentWidget(), &host);
    const int at = grid->indexOf(viewer);
    ASSERT_GE(at, 0);
    // The start values are no valid cell, so a position that is not filled in cannot pass.
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(at, &row, &column, &rowSpan, &columnSpan);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 0);
}

TEST(QFullScreenAdapterTest, ATopLevelViewerOnlySwitchesItsState)
{
    QWidget viewer;
    viewer.show();
    QFullScreenAdapter adapter(&viewer);
    ASSERT_TRUE(adapter.toggleFullScreen());
    EXPECT_TRUE(viewer.isFullScreen());
    // The adapter reports full screen only for a viewer it took out of a parent. Here the window
    // itself changes state, so the toggle succeeds while the adapter still says false.
    EXPECT_FALSE(adapter.isFullScreen());
    ASSERT_TRUE(adapter.toggleFullScreen());
    EXPECT_FALSE(viewer.isFullScreen());
}

TEST(QFullScreenAdapterTest, PlacesThatCannotBeRecordedChangeNothing)
{
    QWidget plain;
    auto *inPlain = new QWidget(&plain);
    QWidget stackedHost;
    auto *stack = new QStackedLayout(&stackedHost);
    auto *inStack = new QWidget;
    stack->addWidget(inStack);
    // One viewer has a parent without a layout, the other sits in a stacked layout. For both the
    // toggle must refuse before it touches the parent.
    for (QWidget *viewer : {inPlain, inStack}) {
        QWidget *parent = viewer->parentWidget();
        QFullScreenAdapter adapter(viewer);
        EXPECT_FALSE(adapter.toggleFullScreen());
        EXPECT_FALSE(adapter.isFullScreen());
        EXPECT_EQ(viewer->parentWidget(), parent);
    }
}

TEST(QFullScreenAdapterTest, SuffixRule)
{
    // A name keeps its ending if that is png, jpg, tif or bmp in any case; otherwise .png is
    // appended. Only the end of the whole name counts, so "a.png.txt" and "dir.jpg/x" both get
    // one, and so does the longer spelling "jpeg".
    const struct {
        const char *in;
        const char *out;
    } cases[] = {{"shot", "shot.png"},       {"shot.JPG", "shot.JPG"}, {"a.tif", "a.tif"},
                 {"a.Bmp", "a.Bmp"},         {"a.jpeg", "a.jpeg.png"}, {"a.png.txt", "a.png.txt.png"},
                 {"dir.jpg/x", "dir.jpg/x.png"}};
    for (const auto &c : cases) {
        EXPECT_EQ(qvdefs::withImageSuffix(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
    }
}

namespace {

// Asks the file tool what the content is, whatever the name says. The result is empty if the tool
// is not installed, which the caller uses to skip.
QString fileType(const QString &path)
{
    const QString file = QStandardPaths::findExecutable(QStringLiteral("file"));
    if (file.isEmpty()) {
        return QString();
    }
    QProcess p;
    // The option -b leaves the path out of the output, so the text starts with the type.
    p.start(file, {QStringLiteral("-b"), path});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST(QFullScreenAdapterTest, ScreenshotsFollowTheSuffixAndTheLastFolder)
{
    const QString first = kvtest::makeTempDir(QStringLiteral("shots1"));
    const QString second = kvtest::makeTempDir(QStringLiteral("shots2"));
    QWidget viewer;
    viewer.resize(64, 48);
    viewer.show();
    QApplication::setActiveWindow(&viewer);
    QFullScreenAdapter adapter(&viewer);
    // Clears the folder that an earlier screenshot may have left behind, since the first proposal
    // depends on it.
    QFullScreenAdapter::setScreenShotFolder(QString());

    QStringList proposals;
    QString answer;
    // The provider refers to local variables of this test, so it is replaced by an empty one below
    // before they go out of scope.
    QFullScreenAdapter::setFileNameProvider(
        [&](QWidget *, const QString &caption, const QString &proposed, const QString &filter) {
            EXPECT_EQ(caption, QStringLiteral("Save Image File as"));
            EXPECT_EQ(filter, QStringLiteral("Image files (*.png; *.jpg; *.tif; *.bmp);; PNG (*.png);; JPG "
                                             "(*.jpg);; TIFF (*.tif);; BMP (*.bmp)"));
            proposals << proposed;
            return answer;
        });

    answer = first + QStringLiteral("/shot");
    ASSERT_TRUE(adapter.saveScreenShot());
    answer = second + QStringLiteral("/shot.JPG");
    ASSERT_TRUE(adapter.saveScreenShot());
    // An empty answer stands for a cancelled dialog: nothing is saved and the call returns false.
    answer.clear();
    EXPECT_FALSE(adapter.saveScreenShot());
    QFullScreenAdapter::setFileNameProvider({});

    ASSERT_EQ(proposals.size(), 3);
    EXPECT_TRUE(proposals[0].endsWith(QStringLiteral("/screenShot.png")));
    // Each proposal uses the folder of the save before it: the second names the first folder, the
    // third the second folder.
    EXPECT_EQ(proposals[1], first + QStringLiteral("/screenShot.png"));
    EXPECT_EQ(proposals[2], second + QStringLiteral("/screenShot.png"));
    EXPECT_TRUE(QFile::exists(first + QStringLiteral("/shot.png")));
    // The image must be written under the completed name only, with no file left under the name as
    // typed.
    EXPECT_FALSE(QFile::exists(first + QStringLiteral("/shot")));
    EXPECT_TRUE(QFile::exists(second + QStringLiteral("/shot.JPG")));
    const QString png = fileType(first + QStringLiteral("/shot.png"));
    const QString jpg = fileType(second + QStringLiteral("/shot.JPG"));
    // Only the checks of the image content need the tool; names and proposals have been checked by
    // now.
    if (png.isEmpty()) {
        GTEST_SKIP() << "file(1) not installed";
    }
    EXPECT_TRUE(png.startsWith(QStringLiteral("PNG image"))) << png.toStdString();
    EXPECT_TRUE(jpg.startsWith(QStringLiteral("JPEG image"))) << jpg.toStdString();
}

} // namespace kvt_fullscreen_QFullScreenAdapterTest
