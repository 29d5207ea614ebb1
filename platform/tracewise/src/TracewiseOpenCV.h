#pragma once

// What Tracewise asks of OpenCV, behind one interface. The code on OpenCV is
// a module of its own (libtracewise-opencv.so, installed beside
// libtracewise) that Tracewise opens the first time a frame is tracked, so
// that a program that never tracks never loads OpenCV and the libraries it
// brings.

#include <cstddef>
#include <vector>

namespace tracewise {

/// Grey levels (0 to 1) of a rectangle of a frame, rows from the top.
struct GreyArea {
    int width = 0;
    int height = 0;
    std::vector<float> levels;

    float* row(int y) { return levels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width); }
};

/// Where a pattern matches best in a window.
struct Match {
    /// The normalised cross-correlation (zero mean) at the peak; not finite
    /// when the window is flat.
    double peak = 0.0;
    /// The top left of the best place, in whole pixels of the window, and
    /// the sub-pixel step from there (each within ±0.5) of a parabola
    /// through the peak's neighbours.
    int x = 0;
    int y = 0;
    double dx = 0.0;
    double dy = 0.0;
};

class OpenCVBackend {
public:
    /// The best place of `pattern` in `window` (at least as large).
    virtual Match match(const GreyArea& window, const GreyArea& pattern) = 0;

    /// Aligns `pattern` onto `area` by an affine map (ECC, fixed iteration
    /// count), starting from `warp` (2 × 3, pattern coordinates into the
    /// area's, y down), which it refines; false when the alignment fails.
    virtual bool alignAffine(const GreyArea& pattern, const GreyArea& area, float warp[6]) = 0;

protected:
    ~OpenCVBackend() = default;
};

/// The back end, its module opened on the first call; null when the module
/// cannot be loaded (a broken installation), which the first such call logs
/// with the loader's reason.
OpenCVBackend* openCVBackend();

} // namespace tracewise

/// The module's one entry: its back end, which lives as long as the process.
extern "C" __attribute__((visibility("default"))) tracewise::OpenCVBackend* tracewiseOpenCVBackend();
