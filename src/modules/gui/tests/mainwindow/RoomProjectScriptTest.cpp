#include "PythonWith.h"
#include "io/QdimFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

namespace kvt_mainwindow_RoomProjectScriptTest {

// The room project made for trying the program by hand: its elevation tiles
// are read by the program's own reader, and every pixel is either a height
// inside the room or the sheet's no-data value (a pixel without a point must
// never read as a height).
TEST(RoomProjectScript, ElevationTilesHoldRoomHeightsOrNoData)
{
    const QString python = kvtest::pythonWith(QStringLiteral("sys"));
    ASSERT_FALSE(python.isEmpty());
    QTemporaryDir dir;
    QProcess p;
    p.start(python, {QStringLiteral(KV_GUI_ROOM_PROJECT_SCRIPT), QStringLiteral(KV_GUI_ZRDCONVERTER_BIN), dir.path(),
                     QStringLiteral("Room"), QStringLiteral("120")});
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

    const QString tiles = dir.path() + QStringLiteral("/Room_Results/Orthophotos/Standard_Top_tiles");
    const QStringList names = QDir(tiles).entryList({QStringLiteral("h*.qdim")}, QDir::Files);
    ASSERT_FALSE(names.isEmpty());
    int heights = 0;
    int empty = 0;
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        cv::Mat m;
        ASSERT_TRUE(cv::LoadBlockQuantization(tiles + QLatin1Char('/') + name, m));
        ASSERT_EQ(m.type(), CV_64F);
        for (int r = 0; r < m.rows; ++r) {
            for (int c = 0; c < m.cols; ++c) {
                const double h = m.at<double>(r, c);
                if (h < -1e300) {
                    ++empty;
                    continue;
                }
                ++heights;
                // The room stands on z = 0 and is 3 m high.
                ASSERT_GE(h, -0.001) << r << " " << c;
                ASSERT_LE(h, 3.001) << r << " " << c;
            }
        }
    }
    EXPECT_GT(heights, 0);
    EXPECT_GT(empty, 0);
}

} // namespace kvt_mainwindow_RoomProjectScriptTest
