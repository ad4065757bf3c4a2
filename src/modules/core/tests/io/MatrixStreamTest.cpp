/*
 * Checks the QDataStream operators for cv::Mat, which write type, rows and columns as three
 * big-endian integers followed by the elements as they lie in memory. The streamed() helper
 * produces the bytes, and the tests compare, re-read or damage them. Errors are reported through
 * the stream's status, and a failed read must also leave the target matrix empty. PipeDevice
 * covers input whose length is not known beforehand.
 */
#include "io/MatrixStream.h"

#include <gtest/gtest.h>

#include <QBuffer>

namespace kvt_io_MatrixStreamTest {

namespace {

QByteArray streamed(const cv::Mat &m)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << m;
    EXPECT_EQ(out.status(), QDataStream::Ok);
    return bytes;
}

TEST(MatrixStreamTest, LayoutIsBigEndianHeaderAndRawElements)
{
    cv::Mat m = (cv::Mat_<int>(2, 3) << 1, -2, 3, 0x01020304, 5, 6);
    // Type 4 is CV_32S, followed by 2 rows and 3 columns.
    QByteArray expected = QByteArray::fromHex("00000004" "00000002" "00000003");
    // Element bytes as they lie in memory on this little-endian machine.
    expected += QByteArray::fromHex("01000000" "feffffff" "03000000" "04030201" "05000000" "06000000");
    EXPECT_EQ(streamed(m).toHex(), expected.toHex());
}

TEST(MatrixStreamTest, RoundTripsEveryTypeAndShape)
{
    cv::RNG rng(4);
    const int types[] = {CV_8UC1, CV_8UC3, CV_8UC4, CV_16SC1, CV_32SC1, CV_32FC1, CV_64FC1, CV_32FC3, CV_64FC3};
    for (int type : types) {
        cv::Mat big(7, 9, type);
        rng.fill(big, cv::RNG::UNIFORM, -100, 100);
        // A region of a larger matrix is not continuous; it is stored as its copy.
        const cv::Mat roi = big(cv::Rect(2, 1, 5, 4));
        // The list copies only matrix headers, so roi still points into big and stays
        // non-continuous.
        for (const cv::Mat &m : {big, roi}) {
            QByteArray bytes = streamed(m);
            EXPECT_EQ(bytes.size(), 12 + int(m.total() * m.elemSize()));
            QDataStream in(bytes);
            cv::Mat back;
            in >> back;
            ASSERT_EQ(in.status(), QDataStream::Ok);
            EXPECT_EQ(back.type(), type);
            EXPECT_EQ(back.size(), m.size());
            EXPECT_EQ(cv::norm(back, m, cv::NORM_INF), 0.0) << type;
            // The reader must take exactly its own bytes, so that a value stored after the matrix
            // can be read next.
            EXPECT_TRUE(in.atEnd());
        }
    }
}

TEST(MatrixStreamTest, EmptyMatrixSurvives)
{
    const QByteArray bytes = streamed(cv::Mat());
    // An empty matrix is just the 12-byte header, all zero.
    EXPECT_EQ(bytes.toHex(), QByteArray("000000000000000000000000"));
    QDataStream in(bytes);
    cv::Mat back = cv::Mat::ones(2, 2, CV_8U);
    in >> back;
    EXPECT_EQ(in.status(), QDataStream::Ok);
    EXPECT_TRUE(back.empty());
}

TEST(MatrixStreamTest, DamagedStreamsFailCleanly)
{
    const QByteArray good = streamed(cv::Mat::ones(4, 4, CV_64F));
    // good has 12 + 128 = 140 bytes; cutting it to 7 ends inside the rows field. 0x1000 is 4096,
    // the first value beyond 12 bits. "short of data" announces 4096 * 4096 bytes, 16 MiB, with
    // only 100 present. The status tells input that ends too early from a header that cannot be
    // valid.
    struct Case {
        const char *name;
        QByteArray bytes;
        QDataStream::Status status;
    } cases[] = {
        {"truncated elements", good.left(good.size() - 1), QDataStream::ReadPastEnd},
        {"truncated header", good.left(7), QDataStream::ReadPastEnd},
        {"negative rows", QByteArray::fromHex("00000006" "ffffffff" "00000001"), QDataStream::ReadCorruptData},
        {"type beyond 12 bits", QByteArray::fromHex("00001000" "00000001" "00000001") + QByteArray(8, 0),
         QDataStream::ReadCorruptData},
        // 2^30 x 2^30 doubles: refused from the header alone.
        {"huge", QByteArray::fromHex("00000006" "40000000" "40000000"), QDataStream::ReadCorruptData},
        // Within the limit but far more than the data: refused before allocating.
        {"short of data", QByteArray::fromHex("00000000" "00001000" "00001000") + QByteArray(100, 0),
         QDataStream::ReadPastEnd},
    };
    for (const Case &c : cases) {
        QDataStream in(c.bytes);
        cv::Mat back = cv::Mat::ones(2, 2, CV_8U);
        in >> back;
        EXPECT_EQ(in.status(), c.status) << c.name;
        EXPECT_TRUE(back.empty()) << c.name;
    }
}

// A device that cannot tell its size in advance, like a pipe.
class PipeDevice : public QIODevice
{
public:
    explicit PipeDevice(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly); }
    // For a sequential device the reader cannot compare the announced size with what is left, so
    // the early refusal of short data does not work here.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>(maxSize, m_data.size() - m_pos);
        // -1 tells QIODevice that the data has ended, whereas 0 would only mean that nothing is
        // available at the moment.
        if (n <= 0)
            return -1;
        std::memcpy(data, m_data.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_pos = 0;
};

TEST(MatrixStreamTest, SequentialDevices)
{
    cv::Mat m = (cv::Mat_<double>(2, 2) << 1, 2, 3, 4);
    const QByteArray bytes = streamed(m);
    {
        PipeDevice device(bytes);
        QDataStream in(&device);
        cv::Mat back;
        in >> back;
        EXPECT_EQ(in.status(), QDataStream::Ok);
        EXPECT_EQ(cv::norm(back, m, cv::NORM_INF), 0.0);
    }
    {
        // 41 of 44 bytes remain: the header and 29 of the 32 element bytes. The shortage only
        // appears while reading, when part of the matrix may already be filled, and it must still
        // end up empty.
        PipeDevice device(bytes.left(bytes.size() - 3));
        QDataStream in(&device);
        cv::Mat back;
        in >> back;
        EXPECT_EQ(in.status(), QDataStream::ReadPastEnd);
        EXPECT_TRUE(back.empty());
    }
}

TEST(MatrixStreamTest, MoreThanTwoDimensionsIsAWriteFailure)
{
    // The header has room for two sizes only, so a three-dimensional matrix cannot be described
    // and the writer marks the stream as failed.
    const int sizes[3] = {2, 2, 2};
    cv::Mat cube(3, sizes, CV_8U, cv::Scalar(1));
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << cube;
    EXPECT_EQ(out.status(), QDataStream::WriteFailed);
}

} // namespace

} // namespace kvt_io_MatrixStreamTest
