/*
 * Blends laser reflectance into the lightness of very dark and very bright colour pixels, tile by
 * tile. For one tile position compute takes the validity, colour, reflectance and destination
 * tiles and passes the valid pixels to blendPixel, which keeps no state. The destination tile gets
 * new data only when all four tiles are there and the three inputs agree in size and have the
 * expected types.
 */
#include "filter/CFilterCreateGHDRSheet.h"
#include "filter/MatTiles.h"

#include "cache/CImgCache.h"
#include "cache/MatTile.h"
#include "defs/SheetTypes.h"
#include "defs/ValueColors.h"
#include "filter/TileTasks.h"
#include "util/Timing.h"

#include <QDebug>
#include <QMutexLocker>

namespace {

// The blend width equals both the dark limit and 1 minus the bright limit, so the weight starts at
// 0 on either limit. Changing one alone breaks this: a dark limit of 0.5 would give L = 0.45 a
// weight of -0.125.
constexpr double kDarkLimit = 0.4;
constexpr double kBrightLimit = 0.6;
constexpr double kBlendWidth = 0.4;

} // namespace

CFilterCreateGHDRSheet::CFilterCreateGHDRSheet(QString name) : CFilter(std::move(name)) {}

void CFilterCreateGHDRSheet::blendPixel(const unsigned char *rgb, unsigned char reflectance, unsigned char *out)
{
    double lab[3];
    qvdefs::RGB2Lab(rgb, lab);
    const double L = lab[0];
    double w = 0.0;
    if (L < kDarkLimit) {
        w = 1.0 - L / kBlendWidth;
    } else if (L > kBrightLimit) {
        w = 1.0 - (1.0 - L) / kBlendWidth;
    }
    // With L = 0.1 the weight is 0.75, so a reflectance of 204 (0.8) gives 0.025 + 0.6 = 0.625.
    // The other two lab values stay as they are.
    lab[0] = (1.0 - w) * L + w * reflectance / 255.0;
    qvdefs::Lab2RGB(lab, out);
}

bool CFilterCreateGHDRSheet::compute(std::shared_ptr<CCommand> command)
{
    qDebug() << "CFilterCreateGHDRSheet::compute";
    TicTocHelper timer(QStringLiteral("Create GHDR Sheet"));
    if (!CFilter::compute(std::move(command))) {
        return false;
    }
    QMutexLocker lock(&componentMutex());
    const std::shared_ptr<CImgCache> cache = m_cache;
    const quint64 source = m_sourceSheet;
    const quint64 dest = m_destSheet;
    tiletasks::overTileRange(*this, [&](int c, int r) {
        const auto validTile = takeMatTile(*cache, c, r, qvdefs::SHEET_PANOVALID, CV_8UC1);
        const auto colorTile = takeMatTile(*cache, c, r, source, CV_8UC3);
        const auto reflTile = takeMatTile(*cache, c, r, qvdefs::SHEET_PANOREFLECTION, CV_8UC1);
        const auto destTile = takeMatTile(*cache, c, r, dest, CV_8UC3);
        if (validTile && colorTile && reflTile && destTile) {
            const cv::Mat valid = validTile->getData();
            const cv::Mat color = colorTile->getData();
            const cv::Mat refl = reflTile->getData();
            // The loop walks all three inputs by the colour tile's rows and columns, so a smaller
            // validity or reflectance tile would be read past its end.
            if (color.type() == CV_8UC3 && valid.type() == CV_8UC1 && refl.type() == CV_8UC1 &&
                valid.size() == color.size() && refl.size() == color.size()) {
                // color shares the source tile's memory, so blending into a clone leaves the
                // source sheet unchanged.
                cv::Mat result = color.clone();
                for (int y = 0; y < color.rows; ++y) {
                    const uchar *v = valid.ptr<uchar>(y);
                    const uchar *in = color.ptr<uchar>(y);
                    const uchar *rf = refl.ptr<uchar>(y);
                    uchar *out = result.ptr<uchar>(y);
                    for (int x = 0; x < color.cols; ++x) {
                        if (v[x]) {
                            blendPixel(in + 3 * x, rf[x], out + 3 * x);
                        }
                    }
                }
                destTile->setData(result, QString());
            } else {
                qDebug() << "CFilterCreateGHDRSheet::compute" << " tile" << c << r << "skipped: sizes or types differ";
            }
        }
        if (colorTile) {
            cache->freeTile(c, r, source);
        }
        if (validTile) {
            cache->freeTile(c, r, qvdefs::SHEET_PANOVALID);
        }
        if (reflTile) {
            cache->freeTile(c, r, qvdefs::SHEET_PANOREFLECTION);
        }
        if (destTile) {
            cache->freeTile(c, r, dest);
        }
    });
    return true;
}
