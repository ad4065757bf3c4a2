#pragma once

#include "LogCapture.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstddef>

namespace kvtest {

// One tile file for a tile reader, crafted or real: its bytes, the tile
// size its layout allows (empty when none is known), whether the reader
// loads it, and what the reader's warning says beside the file's name when
// it refuses it (empty when nothing need be said).
struct TileFileCase
{
    const char *what;
    QByteArray bytes;
    cv::Size largest;
    bool loads;
    const char *said;
};

// Writes each case to path and reads it with load(path, matrix, largest):
// a refused file leaves the matrix empty and names itself in the warning.
template <std::size_t N, typename Load>
void expectTileFileCases(const QString &path, const TileFileCase (&cases)[N], Load load)
{
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(c.bytes), c.bytes.size());
        f.close();
        LogCapture log;
        cv::Mat m;
        EXPECT_EQ(load(path, m, c.largest), c.loads);
        EXPECT_EQ(m.empty(), !c.loads);
        if (*c.said) {
            EXPECT_TRUE(log.contains(path + ": ")) << log.text().toStdString();
            EXPECT_TRUE(log.contains(c.said)) << log.text().toStdString();
        }
    }
}

} // namespace kvtest
