#pragma once

#include <QString>
#include <opencv2/core.hpp>

// Plain files for one matrix of at most two dimensions (non-continuous
// matrices are stored as their continuous copy):
//
// Compressed temporary matrix file, little-endian: uint32 magic 0x5A535444
// ("DTSZ"), int32 cols, int32 rows, int32 channels, int32 type, then one zstd
// frame (content size recorded) holding the element bytes.
//
// Raw matrix file, little-endian: int32 rows, int32 cols, int32 type, then the
// element bytes.
//
// The writers go through a temporary file and a rename, check every write,
// the flush and the close, and report a full disk as failure. The readers
// check each size against the data present and against kMaxMatrixDataBytes;
// on any failure the output matrix is left empty.
namespace cv {

// durable false: no sync to disk (see AtomicFile::setDurable), for swap files.
bool SaveTMPZSTD(const QString &path, cv::Mat &matrix, int level, bool durable = true);
bool LoadTMPZSTD(const QString &path, cv::Mat &matrix);

bool SaveRawMatrix(const QString &path, cv::Mat &matrix);
bool LoadRawMatrix(const QString &path, cv::Mat &matrix);

// The same decoders on bytes already in memory (the fuzz targets use them).
bool decodeTMPZSTD(const char *data, qint64 size, cv::Mat &matrix);
bool decodeRawMatrix(const char *data, qint64 size, cv::Mat &matrix);

} // namespace cv
