#pragma once

#include "filter/CFilter.h"

// Derives a range sheet from the point sheet (x, y, z per pixel, three
// doubles, scanner frame) of an image cache, tile by tile on parallel tasks:
// mode 0 the distance from the scanner origin, mode 1 its square (one double
// per pixel), mode 2 the spherical coordinates (distance, azimuth atan2(y, x),
// polar angle acos(z / distance); three doubles). A point at the origin gives
// 0 and (0, 0, 0). Tiles the point sheet lacks are skipped; a stop request
// ends the tasks before their next tile and compute still returns true.
class CFilterCreateDepth : public CFilter
{
    Q_OBJECT
public:
    enum : int { ModeDistance = 0, ModeSquaredDistance = 1, ModeSpherical = 2 };

    explicit CFilterCreateDepth(QString name);

    // False (logged) when the base compute fails or the mode is unknown.
    bool compute(std::shared_ptr<CCommand> command) override;

    virtual int getDepthMode() const { return m_depthMode; }
    virtual void setDepthMode(int mode) { m_depthMode = mode; }

    bool createDepthSheet(std::shared_ptr<CCommand> command);
    bool createSphericalSheet(std::shared_ptr<CCommand> command);

private:
    int m_depthMode = ModeDistance;
};
