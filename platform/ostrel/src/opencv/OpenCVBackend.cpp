/*
 * Fits a similarity transform (rotation, uniform scale, shift) between two grey planes and makes
 * DIS analyzers, behind one process-wide backend object. A fit finds corners in the first plane,
 * tracks them into the second, drops the lost ones, then lets RANSAC choose the matrix and the
 * inliers. The planes are wrapped, not copied, so their pixels must stay valid during the call.
 */
#include "OstrelOpenCV.h"

#include "DISOpticalFlowAnalyzer.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <cmath>
#include <vector>

namespace ostrel {

namespace {

// The const_cast only satisfies cv::Mat's constructor: use the result as read-only input, since a
// write would change the caller's plane.
cv::Mat matOf(const GreyPlane& plane)
{
    return cv::Mat(plane.height, plane.width, CV_8U, const_cast<unsigned char*>(plane.pixels), plane.stride);
}

class Backend final : public OpenCVBackend {
public:
    std::unique_ptr<JGOpticalFlowAnalyzerInterface> createDISAnalyzer() override
    {
        return std::make_unique<DISOpticalFlowAnalyzer>();
    }

    bool fitSimilarity(const GreyPlane& fromPlane, const GreyPlane& toPlane, const GreyPlane* maskPlane,
                       bool highQuality, SimilarityFit& fit) override
    {
        const cv::Mat ga = matOf(fromPlane);
        const cv::Mat gb = matOf(toPlane);
        const cv::Mat mask = maskPlane ? matOf(*maskPlane) : cv::Mat();
        std::vector<cv::Point2f> from;
        cv::goodFeaturesToTrack(ga, from, highQuality ? 800 : 400, 0.01, highQuality ? 5 : 7, mask, 3, false);
        if (from.size() < 3)
            return false;
        std::vector<cv::Point2f> to;
        std::vector<unsigned char> status;
        std::vector<float> error;
        cv::calcOpticalFlowPyrLK(ga, gb, from, to, status, error, cv::Size(21, 21), 3,
                                 cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, 0.01));
        std::vector<cv::Point2f> p0, p1;
        // A lost point is left out of both lists, so index i means the same pair in p0, p1 and
        // later inliers.
        for (std::size_t i = 0; i < from.size(); ++i)
            if (status[i]) {
                p0.push_back(from[i]);
                p1.push_back(to[i]);
            }
        if (p0.size() < 3)
            return false;
        std::vector<unsigned char> inliers;
        cv::Mat a23 = cv::estimateAffinePartial2D(p0, p1, inliers, cv::RANSAC, 1.0, 2000, 0.99, 10);
        if (a23.empty())
            return false;
        // Row by row from a 2×3 matrix: i = 5 reads row 1, column 2, the y shift. Earlier returns
        // leave fit untouched.
        for (int i = 0; i < 6; ++i)
            fit.matrix[i] = a23.at<double>(i / 3, i % 3);
        const double* m = fit.matrix;
        int in = 0;
        double residual = 0;
        for (std::size_t i = 0; i < p0.size(); ++i)
            if (inliers[i]) {
                ++in;
                const double ex = m[0] * p0[i].x + m[1] * p0[i].y + m[2] - p1[i].x;
                const double ey = m[3] * p0[i].x + m[4] * p0[i].y + m[5] - p1[i].y;
                residual += std::hypot(ex, ey);
            }
        fit.inliers = in;
        fit.features = int(p0.size());
        fit.residual = in > 0 ? residual / in : 0.0;
        return true;
    }
};

} // namespace

} // namespace ostrel

ostrel::OpenCVBackend* ostrelOpenCVBackend()
{
    // Built on the first call and shared by all callers, who must not delete it.
    static ostrel::Backend backend;
    return &backend;
}
