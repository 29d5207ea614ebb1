/*
 * Implements the two matching operations on OpenCV and hands out one shared back end. Grey areas
 * are wrapped as matrices without copying; match finds the best whole-pixel place and refines it
 * by parabolas, and alignAffine improves a starting map in place.
 */
#include "TracewiseOpenCV.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <cmath>

namespace tracewise {

namespace {

// The matrix borrows the area's memory, so it must not outlive the area or be written to.
cv::Mat matOf(const GreyArea& area)
{
    return cv::Mat(area.height, area.width, CV_32F, const_cast<float*>(area.levels.data()));
}

/// Vertex of the parabola through (−1, a), (0, b), (1, c).
double parabolaPeak(double a, double b, double c)
{
    const double d = a - 2.0 * b + c;
    if (std::fabs(d) < 1e-12)
        return 0.0;
    // For 0.80, 0.90, 0.86 this is 0.5 × -0.06 / -0.14, about 0.21 towards the larger neighbour.
    const double p = 0.5 * (a - c) / d;
    return std::clamp(p, -0.5, 0.5);
}

class Backend final : public OpenCVBackend {
public:
    Match match(const GreyArea& window, const GreyArea& pattern) override
    {
        cv::Mat scores;
        cv::matchTemplate(matOf(window), matOf(pattern), scores, cv::TM_CCOEFF_NORMED);
        Match out;
        cv::Point at;
        cv::minMaxLoc(scores, nullptr, &out.peak, nullptr, &at);
        out.x = at.x;
        out.y = at.y;
        if (!std::isfinite(out.peak))
            return out;
        // A peak on the border lacks a neighbour, so its step stays 0.
        if (at.x > 0 && at.x + 1 < scores.cols)
            out.dx = parabolaPeak(scores.at<float>(at.y, at.x - 1), scores.at<float>(at.y, at.x),
                                  scores.at<float>(at.y, at.x + 1));
        if (at.y > 0 && at.y + 1 < scores.rows)
            out.dy = parabolaPeak(scores.at<float>(at.y - 1, at.x), scores.at<float>(at.y, at.x),
                                  scores.at<float>(at.y + 1, at.x));
        return out;
    }

    bool alignAffine(const GreyArea& pattern, const GreyArea& area, float warp[6]) override
    {
        // Wraps the caller's array, so the refined map lands directly in warp.
        cv::Mat m(2, 3, CV_32F, warp);
        try {
            cv::findTransformECC(matOf(pattern), matOf(area), m, cv::MOTION_AFFINE,
                                 cv::TermCriteria(cv::TermCriteria::COUNT, 30, 0), cv::noArray(), 1);
        } catch (const cv::Exception&) {
            // OpenCV throws when the alignment does not converge; the exception must not leave
            // this module's interface.
            return false;
        }
        return true;
    }
};

} // namespace

} // namespace tracewise

tracewise::OpenCVBackend* tracewiseOpenCVBackend()
{
    static tracewise::Backend backend;
    return &backend;
}
