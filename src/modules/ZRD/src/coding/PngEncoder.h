#pragma once

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

struct libdeflate_compressor;
struct z_stream_s;

namespace zrd {

// Encodes images as PNG files: 8-bit grey (CV_8UC1) or 8-bit colour
// (CV_8UC3, BGR as OpenCV keeps it; stored as RGB), no interlacing, every
// row with the same filter ("sub" unless asked otherwise), the image data
// deflated in one piece by libdeflate. A layout's tiles are coded in about
// half the time zlib takes at its fastest level and as small; a scan's
// payloads (the byte planes of quantised coordinates, reflectance, colour,
// validity) in a fifth of the time libpng with zlib's level 3 takes, into
// files 4 to 17 % smaller. "Sub" alone beats libpng's adaptive per-row
// choice on those planes, which misjudges the rows of noisy low coordinate
// bytes.
//
// An image most of whose rows hold one value in every pixel (the background
// of a tile a few points of a sparse survey fall into) is coded without
// deflating those rows: they take the deflated bytes of as many such rows
// that the encoder made once (each row "sub" filtered), and the other rows
// are deflated by zlib in pieces between them, in one zlib stream
// (deflate's blocks end on a byte after a sync flush, and the checksum of
// the pieces is combined), so that such an image costs what its other rows
// cost. One encoder per thread: it keeps its compressors, buffers and those
// rows from one image to the next.
class PngEncoder
{
public:
    // The PNG row filters the encoder writes (the filter type byte of each
    // row). "Sub" suits the byte planes of scans. Which one suits a
    // layout's tiles depends on the view: the side views of a room deflate
    // 20 to 75 % smaller with "up" (their rows repeat the patterns of the
    // rows above), top views up to 10 % smaller with "sub"; the byte planes
    // of elevations of top views (long runs) 5 % smaller with none, those
    // of side views 10 to 25 % smaller with "sub". cheapest() chooses.
    enum class Filter : std::uint8_t { None = 0, Sub = 1, Up = 2 };

    // The candidate whose filtered bytes of every 16th row have the least
    // order-0 entropy: on the tiles of a hall's and a room's standard views
    // within 3 % of the smaller of the candidates' files, at an eighth of a
    // pass over the image for two candidates. The first candidate for an
    // empty image or an empty list.
    static Filter cheapest(const cv::Mat &image, std::initializer_list<Filter> candidates);

    // libdeflate's level 2 (the default) gives smaller files than level 1
    // at about its speed on a layout's tiles (large even areas and smooth
    // gradients); on scan payloads level 1 codes a quarter faster, into
    // files 2 to 4 % larger. Throws std::bad_alloc when the compressor
    // cannot be made.
    static constexpr int kDefaultLevel = 2;
    explicit PngEncoder(int level = kDefaultLevel);
    ~PngEncoder();
    PngEncoder(const PngEncoder &) = delete;
    PngEncoder &operator=(const PngEncoder &) = delete;

    // The file bytes of image into bytes; false for an empty image or
    // another type. Throws std::bad_alloc when memory runs out.
    bool encode(const cv::Mat &image, std::vector<uchar> &bytes, Filter filter = Filter::Sub);
    // The same, appended to bytes (left as it was on failure).
    bool append(const cv::Mat &image, std::vector<uchar> &bytes, Filter filter = Filter::Sub);

    // Frees the buffers when they hold more than maxBytes, so that an
    // encoder kept for a thread does not keep a huge image's memory.
    void releaseLargeBuffers(std::size_t maxBytes);

    // Bytes the encoder holds at most while encoding a rows x cols image of
    // channels channels (its buffers, not the file bytes).
    static std::size_t workingBytes(int rows, int cols, int channels);

private:
    // The deflated bytes of 2^k plain rows of one value, k = 0, 1, ...,
    // each piece ending on a byte, and their Adler-32 sums.
    struct PlainRows {
        int channels = 0;
        std::size_t cols = 0;
        uchar value[3] = {};
        std::vector<std::vector<uchar>> pieces;
        std::vector<unsigned long> sums;
    };
    // The zlib stream of an image whose rows with plain[y] set hold one
    // value in every pixel, into m_packed; false when zlib fails.
    bool packWithPlainRows(const cv::Mat &image, const std::vector<std::uint8_t> &plain, Filter filter);
    // Deflates bytes as a piece that ends on a byte and refers to nothing
    // before it, appended to out. Throws std::bad_alloc when zlib has no
    // memory for its state.
    bool deflatePiece(const uchar *data, std::size_t n, std::vector<uchar> &out);
    PlainRows &plainRows(const uchar *row, std::size_t cols, int channels);

    libdeflate_compressor *m_compressor = nullptr;
    z_stream_s *m_zlib = nullptr;
    std::vector<uchar> m_filtered; // filter byte and filtered row, row by row
    std::vector<uchar> m_packed;   // the deflated image data
    std::vector<std::uint8_t> m_plain;
    std::vector<PlainRows> m_plainRows;
};

} // namespace zrd
