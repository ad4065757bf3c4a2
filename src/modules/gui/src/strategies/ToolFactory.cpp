#include "controller/ToolFactory.h"

#include "strategies/AlignStrategy.h"
#include "strategies/AngleStrategy.h"
#include "strategies/AreaStrategy.h"
#include "strategies/AutoVectorizerStrategy.h"
#include "strategies/BaseSectionStrategy.h"
#include "strategies/CloudExportStrategy.h"
#include "strategies/ContourStrategy.h"
#include "strategies/CorrespondenceStrategy.h"
#include "strategies/DistStrategy.h"
#include "strategies/FeatureStrategies.h"
#include "strategies/HPStrategy.h"
#include "strategies/IntersectLinesStrategy.h"
#include "strategies/MergerStrategy.h"
#include "strategies/MeshStrategy.h"
#include "strategies/PhotoMatchStrategy.h"
#include "strategies/PlaneStrategy.h"
#include "strategies/ProfileLinesStrategy.h"
#include "strategies/ScanStrategy.h"
#include "strategies/SelectStrategy.h"
#include "strategies/SpaceWarpStrategy.h"
#include "strategies/TextStrategy.h"
#include "strategies/VectorEditStrategies.h"
#include "strategies/VectorizerStrategies.h"
#include "strategies/VolumeStrategy.h"
#include "strategies/WebStrategy.h"

#include <cstring>

Strategy *makeTool(const char *name, MVCController2d *controller)
{
    if (std::strcmp(name, "SelectStrategy") == 0) {
        return new SelectStrategy(controller);
    }
    if (std::strcmp(name, "VectorizerPointStrategy") == 0) {
        return new VectorizerPointStrategy(controller);
    }
    if (std::strcmp(name, "VectorizerLineStrategy") == 0) {
        return new VectorizerLineStrategy(controller);
    }
    if (std::strcmp(name, "VectorizerCurveStrategy") == 0) {
        return new VectorizerCurveStrategy(controller);
    }
    if (std::strcmp(name, "IntersectLinesStrategy") == 0) {
        return new IntersectLinesStrategy(controller);
    }
    if (std::strcmp(name, "AngleStrategy") == 0) {
        return new AngleStrategy(controller);
    }
    if (std::strcmp(name, "DistStrategy") == 0) {
        return new DistStrategy(controller);
    }
    if (std::strcmp(name, "TextStrategy") == 0) {
        return new TextStrategy(controller);
    }
    if (std::strcmp(name, "BaseSectionStrategy") == 0) {
        return new BaseSectionStrategy(controller);
    }
    if (std::strcmp(name, "AreaStrategy") == 0) {
        return new AreaStrategy(controller);
    }
    if (std::strcmp(name, "MergerStrategy") == 0) {
        return new MergerStrategy(controller);
    }
    if (std::strcmp(name, "MeshStrategy") == 0) {
        return new MeshStrategy(controller);
    }
    if (std::strcmp(name, "VolumeStrategy") == 0) {
        return new VolumeStrategy(controller);
    }
    if (std::strcmp(name, "PhotoMatchStrategy") == 0) {
        return new PhotoMatchStrategy(controller);
    }
    if (std::strcmp(name, "HPStrategy") == 0) {
        return new HPStrategy(controller);
    }
    if (std::strcmp(name, "ScanStrategy") == 0) {
        return new ScanStrategy(controller);
    }
    if (std::strcmp(name, "SpaceWarpStrategy") == 0) {
        return new SpaceWarpStrategy(controller);
    }
    if (std::strcmp(name, "CloudExportStrategy") == 0) {
        return new CloudExportStrategy(controller);
    }
    if (std::strcmp(name, "WebStrategy") == 0) {
        return new WebStrategy(controller);
    }
    if (std::strcmp(name, "InsertPointStrategy") == 0) {
        return new InsertPointStrategy(controller);
    }
    if (std::strcmp(name, "MergeLinesStrategy") == 0) {
        return new MergeLinesStrategy(controller);
    }
    if (std::strcmp(name, "ForceAngleStrategy") == 0) {
        return new ForceAngleStrategy(controller);
    }
    if (std::strcmp(name, "ContourStrategy") == 0) {
        return new ContourStrategy(controller);
    }
    if (std::strcmp(name, "AutoVectorizerStrategy") == 0) {
        return new AutoVectorizerStrategy(controller);
    }
    if (std::strcmp(name, "ProfileLinesStrategy") == 0) {
        return new ProfileLinesStrategy(controller);
    }
    if (std::strcmp(name, "AlignStrategy") == 0) {
        return new AlignStrategy(controller);
    }
    if (std::strcmp(name, "SphereStrategy") == 0) {
        return new SphereStrategy(controller);
    }
    if (std::strcmp(name, "TargetStrategy") == 0) {
        return new TargetStrategy(controller);
    }
    if (std::strcmp(name, "PointStrategy") == 0) {
        return new PointStrategy(controller);
    }
    if (std::strcmp(name, "PlaneStrategy") == 0) {
        return new PlaneStrategy(controller);
    }
    if (std::strcmp(name, "CorrespondenceStrategy") == 0) {
        return new CorrespondenceStrategy(controller);
    }
    return nullptr;
}
