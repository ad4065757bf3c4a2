/*
 * Turns planar points into WGS84 positions with PROJ. Both public functions create their own
 * context and build the transformation in createTransformation; one discards it after the check,
 * the other runs the points through it one by one and hands the result over when the whole list
 * has succeeded.
 */
#include "export/GeoConversion.h"

#include <proj.h>

#include <cmath>
#include <memory>

namespace qvdefs {

namespace {

// One PROJ context per conversion: contexts are not shared between threads.
struct ContextDeleter {
    void operator()(PJ_CONTEXT *context) const { proj_context_destroy(context); }
};
// A transformation belongs to the context it was made in and must be destroyed before it. The
// functions below keep that order by creating the Context first, since locals are destroyed in
// reverse.
struct PjDeleter {
    void operator()(PJ *pj) const { proj_destroy(pj); }
};
using Context = std::unique_ptr<PJ_CONTEXT, ContextDeleter>;
using Transformation = std::unique_ptr<PJ, PjDeleter>;

// Code 0 means the caller has no number of its own, so the context's last error is used; if that
// is 0 too, the text is "unknown error".
QString lastError(PJ_CONTEXT *context, int code = 0)
{
    if (code == 0) {
        code = proj_context_errno(context);
    }
    return code != 0 ? QString::fromUtf8(proj_context_errno_string(context, code)) : QStringLiteral("unknown error");
}

// The transformation from the reference system to WGS84 with both sides in
// (x, y) / (longitude, latitude) order.
Transformation createTransformation(PJ_CONTEXT *context, const QString &referenceSystem, QString *error)
{
    const auto fail = [error](const QString &text) {
        if (error) {
            *error = text;
        }
        return Transformation();
    };
    if (referenceSystem.trimmed().isEmpty()) {
        return fail(QStringLiteral("no reference system"));
    }
    // PROJ's own messages would go to standard error; the caller logs ours.
    proj_log_level(context, PJ_LOG_NONE);
    const QByteArray definition = referenceSystem.trimmed().toUtf8();
    Transformation raw(proj_create_crs_to_crs(context, definition.constData(), "EPSG:4326", nullptr));
    if (!raw) {
        return fail(QStringLiteral("reference system \"%1\" not usable: %2").arg(referenceSystem, lastError(context)));
    }
    // The normalised object is a new one, so raw still owns the first and frees it on return.
    Transformation normalised(proj_normalize_for_visualization(context, raw.get()));
    if (!normalised) {
        return fail(QStringLiteral("reference system \"%1\" not usable: %2").arg(referenceSystem, lastError(context)));
    }
    return normalised;
}

} // namespace

bool isReferenceSystemUsable(const QString &referenceSystem, QString *error)
{
    Context context(proj_context_create());
    if (!context) {
        if (error) {
            *error = QStringLiteral("PROJ context could not be created");
        }
        return false;
    }
    return bool(createTransformation(context.get(), referenceSystem, error));
}

bool convertToWgs84(const QString &referenceSystem, const QVector<PlanarPoint> &points,
                    QVector<GeoPosition> &positions, QString *error)
{
    positions.clear();
    Context context(proj_context_create());
    if (!context) {
        if (error) {
            *error = QStringLiteral("PROJ context could not be created");
        }
        return false;
    }
    const Transformation transformation = createTransformation(context.get(), referenceSystem, error);
    if (!transformation) {
        return false;
    }
    QVector<GeoPosition> result;
    result.reserve(points.size());
    for (const PlanarPoint &p : points) {
        // PROJ keeps an error number until it is reset; clearing it makes the check below speak
        // for this point alone.
        proj_errno_reset(transformation.get());
        const PJ_COORD out = proj_trans(transformation.get(), PJ_FWD, proj_coord(p.x, p.y, 0.0, 0.0));
        const double longitude = out.xy.x;
        const double latitude = out.xy.y;
        const int code = proj_errno(transformation.get());
        // A latitude of 90.0 passes and 90.1 is refused; longitude is checked just for being
        // finite.
        if (code != 0 || !std::isfinite(longitude) || !std::isfinite(latitude)
            || std::abs(latitude) > 90.0) {
            // The two texts go in with one arg call, so a percent sign in the reference system is
            // not taken for a place marker.
            if (error) {
                *error = QStringLiteral("point (%1, %2) cannot be converted from \"%3\": %4")
                             .arg(p.x, 0, 'f', 3)
                             .arg(p.y, 0, 'f', 3)
                             .arg(referenceSystem, lastError(context.get(), code));
            }
            return false;
        }
        result.append(GeoPosition{latitude, longitude});
    }
    positions = result;
    return true;
}

} // namespace qvdefs
