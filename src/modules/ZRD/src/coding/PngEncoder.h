#pragma once

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

struct libdeflate_compressor;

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
// bytes. One encoder per thread:
// it keeps its compressor and buffers from one image to the next.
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
    libdeflate_compressor *m_compressor = nullptr;
    std::vector<uchar> m_filtered; // filter byte and filtered row, row by row
    std::vector<uchar> m_packed;   // the deflated image data
};

} // namespace zrd
