#pragma once

// What Ostrel asks of OpenCV, behind one interface. The code on OpenCV is a
// module of its own (libostrel-opencv.so, installed beside libostrel) that
// Ostrel opens the first time something estimates motion, so that a program
// that never tracks or analyses never loads OpenCV and the libraries it
// brings.

#include <ostrel/JGOpticalFlowAnalyzerInterface.h>

#include <cstddef>
#include <memory>

namespace ostrel {

/// A grey picture, one byte a pixel, rows `stride` bytes apart.
struct GreyPlane {
    const unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
};

/// The similarity that carries the corners of one picture onto where they
/// were followed in the next.
struct SimilarityFit {
    /// The 2 × 3 matrix a00 a01 a02 a10 a11 a12, in the pictures' pixels.
    double matrix[6] = {};
    /// Corners that agree with the similarity, of the corners followed.
    int inliers = 0;
    int features = 0;
    /// The mean distance of the inliers to the similarity (pixels).
    double residual = 0.0;
};

class OpenCVBackend {
public:
    /// A new DIS estimator (kJGDISOpticalFlowAnalyzerID).
    virtual std::unique_ptr<JGOpticalFlowAnalyzerInterface> createDISAnalyzer() = 0;

    /// Shi–Tomasi corners of `from` (where `mask`, when given, is not 0)
    /// followed into `to` by pyramidal Lucas–Kanade, and a similarity fitted
    /// to them with RANSAC (fixed iteration counts and seed). False when
    /// fewer than three corners are found or followed, or no similarity
    /// fits.
    virtual bool fitSimilarity(const GreyPlane& from, const GreyPlane& to, const GreyPlane* mask, bool highQuality,
                               SimilarityFit& fit) = 0;

protected:
    ~OpenCVBackend() = default;
};

/// The back end, its module opened on the first call; null when the module
/// cannot be loaded (a broken installation), which the first such call logs
/// with the loader's reason.
OpenCVBackend* openCVBackend();

} // namespace ostrel

/// The module's one entry: its back end, which lives as long as the process.
extern "C" __attribute__((visibility("default"))) ostrel::OpenCVBackend* ostrelOpenCVBackend();
