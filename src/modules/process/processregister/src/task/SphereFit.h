#pragma once

#include <QList>
#include <QString>

#include <opencv2/core.hpp>

#include <functional>
#include <memory>

class ElementSphereFeature;

// The fit of a reference sphere of known radius to scan points and the
// rules that decide whether a fit is taken as that sphere: enough points to
// estimate its accuracy, a converged adjustment, a variance factor within
// five times the expected accuracy, a surface seen from its outside that a
// plane does not fit as well, and, where the user clicked the sphere in a
// panorama, a centre whose sphere the clicked ray meets at the clicked
// point, rays through its disc that see it, and points that pin it down
// across the disc and tell its radius. The sphere searches of a scan and
// of a section run their candidate radii through findBest; the fit-sphere
// command asks accepted.
//
// Frames: points, centres, viewpoint and clicked point share one frame
// (metres); point matrices hold one point per column, rows 0..2 x, y, z.
class SphereFit
{
public:
    SphereFit() = delete;

    // Below this many points (a redundancy of 9) the variance factor is not
    // estimated from the points: such a fit cannot show its accuracy.
    static constexpr int MinEstimablePoints = 13;
    // A fit is accepted with Sig0 up to this many times the feature's
    // expected accuracy.
    static constexpr double AcceptFactor = 5.0;

    // Where the points were measured and what the user aimed at.
    struct View {
        // The scanner (3 x 1 or more); empty when the points come from
        // several scans, which leaves the rules of a single view out.
        cv::Mat_<double> viewpoint;
        // The surface point of the clicked pixel (3 x 1 or more); empty
        // when the search did not start from a click.
        cv::Mat_<double> clicked;
        // What the scanner measured about the click (one point per
        // column, 3 or more rows); empty: not checked. The rays over the
        // fitted sphere's whole disc are judged: what is read holds the
        // disc of every sphere the clicked ray meets, so that neither the
        // pixel clicked nor the other radii searched change the verdict
        // on a fit.
        cv::Mat_<double> around;
    };

    // Least-squares centre for the sphere's fixed radius from its points,
    // starting at its position; stores centre, covariance (measured) and
    // Sig0. Fewer than 13 points give Sig0 = sigma. False, nothing stored,
    // with maxIterations <= 0, without a start position or with singular
    // normal equations. converged, when given, says whether the last step
    // came below 1 mm (summed over the coordinates).
    static bool fit(ElementSphereFeature &sphere, double sigma, int maxIterations, bool *converged = nullptr);

    // fit with five iterations, repeated after dropping the points that
    // lie further off the fitted surface than three robust standard
    // deviations of the residuals or three times sigma (the stand, a
    // background), until none is dropped (at most eight rounds); the sphere
    // keeps the points of its last fit.
    static bool fitTrimmed(ElementSphereFeature &sphere, double sigma, bool &converged);

    // fitTrimmed on the points whose rays from the viewpoint meet the fitted
    // sphere, repeated from the sphere's points as given while that set
    // changes (at most four rounds); with an empty viewpoint fitTrimmed
    // alone. A scanner measures a point's direction far more precisely than
    // its range: a point whose ray passes the centre further than the radius
    // lies beside the sphere, on a wall that a half-sphere sits on or on a
    // stand, however close to the sphere's surface it is. Where too few
    // points meet a fit to fit them again the last fit stands.
    static bool fitSeenFrom(ElementSphereFeature &sphere, double sigma, const cv::Mat_<double> &viewpoint,
                            bool &converged);

    // Whether the fit kept no point further off its surface than three
    // times the expected accuracy sigma of a point (not checked when sigma
    // is not positive): trimming that did not settle leaves the stand's
    // points in the fit.
    static bool keepsNoStrays(const cv::Mat_<double> &points, const cv::Mat_<double> &centre, double radius,
                              double sigma, QString *reason = nullptr);

    // Whether the points show the sphere (centre, radius) rather than
    // something else a fixed-radius fit settles on: seen from the viewpoint
    // (empty: not checked) the centre lies behind the surface for most of
    // the points, and a plane does not fit the points as well as the sphere
    // does (RMS of the orthogonal distances to each).
    static bool shown(const cv::Mat_<double> &points, const cv::Mat_<double> &centre, double radius,
                      const cv::Mat_<double> &viewpoint, QString *reason = nullptr);

    // Whether the sphere (centre, radius) is the surface the user clicked:
    // the ray from the viewpoint through the clicked point meets it, and
    // the clicked point lies on it within tolerance (metres).
    static bool meetsClick(const cv::Mat_<double> &centre, double radius, const View &view, double tolerance,
                           QString *reason = nullptr);

    // Whether the measured points see the sphere where it would be, from
    // the rays from the viewpoint through the points around that pass the
    // centre within 0.8 radius. A ray ending in front of the sphere's near
    // surface met something in front of the sphere and tells nothing where
    // it ends more than a radius in front, or in front of the sphere's
    // nearest point with a ray at most two grid steps beside it ending on
    // the surface further behind it than a surface turned up to 63 degrees
    // from the scanner runs (the edge of a pole or post in front); the
    // sphere's own surface in front of a fit that settled too deep, or a box
    // edge, runs on without such a step. Nor is a ray hidden that ends on
    // the surface the fitted surface's own rays run on into, ray by ray
    // along lines of the grid: a box face seen at a grazing angle continues
    // from where the fit meets it towards the scanner. Of the others nine in
    // ten must end on the surface within tolerance (metres). At least ten of
    // all the rays, or half of them where fewer than twenty pass, must end
    // on the surface; how small a share of the disc that is does not count.
    // A fit that settled on the stand, on a box edge or on part of a sphere
    // beside the true one has rays through its silhouette that end far
    // behind it.
    static bool seenWhereFitted(const cv::Mat_<double> &centre, double radius, const View &view, double tolerance,
                                QString *reason = nullptr);

    // Whether the points pin the sphere (centre, radius) down across its
    // disc, seen from the viewpoint (empty: not checked): in every direction
    // of the image they span an arc of the sphere whose bulge, seen from its
    // centre, reaches the point accuracy sigma, or they run up to its
    // outline on one side and the rays just beyond the outline there (in
    // view.around) pass behind the sphere. Through a narrow slit a sphere
    // and a pipe of its radius show the same strip.
    static bool coversDisc(const cv::Mat_<double> &points, const cv::Mat_<double> &centre, double radius,
                           const View &view, double sigma, QString *reason = nullptr);

    // Whether the points tell the sphere's own radius: fitted with the
    // radius left free (centre and radius), the radius's standard deviation
    // at the point accuracy sigma is at most a tenth of the radius (a thin
    // crescent along the rim does not tell it), and the free radius lies
    // within three of its standard deviations (at the free fit's own
    // accuracy), together with 0.5 mm for how far a target's scanned radius
    // may sit off its nominal one, of the radius: a radius the points tell
    // apart from it by more is another ball's. A ball of another size that
    // shows a fifth of its disc fits a candidate radius to a millimetre or
    // two, its centre a centimetre off; fitted freely it gives its own
    // radius.
    static bool tellsOwnRadius(const cv::Mat_<double> &points, const cv::Mat_<double> &centre, double radius,
                               double sigma, QString *reason = nullptr);

    // Whether the fitted sphere's points tell its radius from the other
    // candidate radii (none: true): fitted with each other radius (as
    // fitTrimmed does), the sum of their squared distances from the surface,
    // each capped at three times sigma, grows by more than nine times sigma
    // squared. A patch of a sphere fits spheres of other radii about as
    // well: a search with several radii then takes none rather than the
    // wrong one.
    static bool tellsRadius(const ElementSphereFeature &sphere, const QList<double> &radii, double sigma,
                            QString *reason = nullptr);

    // Whether a fitted sphere is taken: a position, at least
    // MinEstimablePoints points and Sig0 at most AcceptFactor times its
    // expected accuracy.
    static bool accepted(const ElementSphereFeature &sphere, QString *reason = nullptr);

    // Fills a candidate (a copy of the sphere with the radius set) with the
    // start position and the points for that radius; false skips the radius.
    using Gather = std::function<bool(double radius, const std::shared_ptr<ElementSphereFeature> &candidate)>;

    // Fits one candidate per positive radius with the point accuracy sigma
    // (fitSeenFrom the view's viewpoint) and returns the fit with the smallest
    // Sig0 among those every rule accepts, null when none is; each refusal is
    // logged with its reason. regather, when given, collects the points again
    // around the fitted centre (the candidate's position) and the fit is
    // repeated on them: a search started off the sphere's middle then uses the
    // sphere's points on all sides of its centre; false keeps the last fit.
    // This is repeated (at most three times in all) while the fit moves the
    // centre further than sigma from the one the points were collected about;
    // a first fit that did not converge is gathered about once where its
    // sphere passes within half its radius of the clicked point. With several
    // radii a fit is taken only where its points tell its radius
    // (tellsRadius); seen from a single viewpoint, only where they pin the
    // sphere down across its disc (coversDisc) and tell its own radius
    // (tellsOwnRadius).
    static std::shared_ptr<ElementSphereFeature> findBest(const std::shared_ptr<ElementSphereFeature> &sphere,
                                                          const QList<double> &radii, double sigma, const View &view,
                                                          const Gather &gather, const Gather &regather = Gather());
};
