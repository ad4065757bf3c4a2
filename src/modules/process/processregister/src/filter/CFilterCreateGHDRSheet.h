#pragma once

#include "filter/CFilter.h"

// Makes the gradient-HDR colour sheet: a copy of the colour sheet (bytes 0,
// 1, 2 of a pixel red, green, blue) in which the L*a*b* lightness L (0 .. 1)
// of dark (L < 0.4) and bright (L > 0.6) valid pixels is blended towards the
// pixel's laser reflectance / 255, the weight growing linearly from 0 at
// those limits to 1 at black and white. Invalid pixels keep their bytes.
// Reads the validity (0x800000) and reflectance (0x100000) sheets beside the
// filter's source; tile by tile on parallel tasks.
class CFilterCreateGHDRSheet : public CFilter
{
    Q_OBJECT
public:
    explicit CFilterCreateGHDRSheet(QString name);

    bool compute(std::shared_ptr<CCommand> command) override;

    // The blended colour of one valid pixel.
    static void blendPixel(const unsigned char *rgb, unsigned char reflectance, unsigned char *out);
};
