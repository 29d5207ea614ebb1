/*
 * Turns pairs of frames into stored motions, and stored motions into a 3 × 3 transform per frame
 * that smooths or undoes the accumulated path. EstimateMotion reduces frames to grey planes, has
 * the OpenCV back end fit a similarity and stores the result in a map, which SetOriginalMotion can
 * also fill directly. SmoothMotion and StabilizeMotion compose that map into a path of poses and
 * write separate result lists, which their getters only read. Set-up therefore comes before
 * estimating, and motions changed later reach the lists only when smoothing or stabilising is
 * called again.
 */
#include <ostrel/JGDominantMotionTrackerInterface.h>

#include "OstrelOpenCV.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

JGDominantMotionTrackerInterface::~JGDominantMotionTrackerInterface() = default;

namespace ostrel::dominant {

using Motion = std::array<double, JGDominantMotionTrackerInterface::kMotionValues>;

/// A similarity split into its components.
struct Pose {
    // Scale is held as a logarithm so that averaging treats zooming in and out alike: 2 and 0.5
    // average to 1. The default 0 means scale 1, so a default pose is the identity.
    double tx = 0, ty = 0, angle = 0, logScale = 0;
};

/// 3 × 3 row-major similarity of a pose.
std::array<double, 9> matrixOf(const Pose& p)
{
    const double s = std::exp(p.logScale);
    const double c = std::cos(p.angle) * s, n = std::sin(p.angle) * s;
    return {c, -n, p.tx, n, c, p.ty, 0, 0, 1};
}

// Composes column-vector maps: the result applies b first, then a. The zeroed r matters because
// the loop accumulates into it.
std::array<double, 9> multiply(const std::array<double, 9>& a, const std::array<double, 9>& b)
{
    std::array<double, 9> r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r[std::size_t(i * 3 + j)] += a[std::size_t(i * 3 + k)] * b[std::size_t(k * 3 + j)];
    return r;
}

// Reads rotation and scale from the first column only, so it relies on m being a similarity. The
// angle comes back within ±π, which is why trajectory() unwraps it afterwards.
Pose poseOf(const std::array<double, 9>& m)
{
    Pose p;
    p.tx = m[2];
    p.ty = m[5];
    p.angle = std::atan2(m[3], m[0]);
    // The floor keeps the logarithm finite when the first column is zero.
    p.logScale = std::log(std::max(1e-12, std::hypot(m[0], m[3])));
    return p;
}

// Inverts an affine map whose last row is 0 0 1. Scale 2 with dx 10 has determinant 4 and gives
// scale 0.5 with dx −5, since the shift must be undone in the scaled coordinates.
std::array<double, 9> inverse(const std::array<double, 9>& m)
{
    const double det = m[0] * m[4] - m[1] * m[3];
    // A map that collapses the plane has no inverse; the identity leaves such a frame where it is
    // instead of dividing by almost zero.
    if (std::fabs(det) < 1e-15)
        return {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double a = m[4] / det, b = -m[1] / det, c = -m[3] / det, d = m[0] / det;
    return {a, b, -(a * m[2] + b * m[5]), c, d, -(c * m[2] + d * m[5]), 0, 0, 1};
}

// One type serves both roles. The motion map is the only input of smoothing and stabilising, so
// these work without a back end or any picture.
class Tracker final : public JGDominantMotionTrackerInterface {
public:
    /// `backend` estimates motion; a stabiliser, which only smooths and
    /// stabilises the motion it is given, opens it when asked to estimate.
    explicit Tracker(ostrel::OpenCVBackend* backend) : _backend(backend) {}

    std::int32_t SetInputClipFrameInfo(std::int32_t, std::int32_t frames, std::int32_t fieldOrder) override
    {
        _frames = std::max(0, frames);
        _fieldOrder = fieldOrder;
        return 0;
    }
    std::int32_t SetInputBufferInfo(std::int32_t width, std::int32_t height, std::int32_t displayWidth,
                                    std::int32_t displayHeight, std::int32_t rowBytes, std::int32_t,
                                    std::int32_t) override
    {
        // Checked before anything is stored, so a rejected call leaves the earlier set-up in
        // force. A width of 1920 needs rows of at least 7680 bytes.
        if (width <= 0 || height <= 0 || rowBytes < width * 4)
            return -1;
        _width = width;
        _height = height;
        _rowBytes = rowBytes;
        // Source pixels per buffer pixel: display height 1080 over buffer height 540 gives 2. The
        // same unit serves both axes, and the display width plays no part.
        _unit = displayHeight > 0 ? double(displayHeight) / height : 1.0;
        (void)displayWidth;
        return 0;
    }
    // Only the row length is kept. featureMask() reads the matte at the picture's own width and
    // height, so a matte must cover at least that many pixels.
    std::int32_t SetMatteBufferInfo(std::int32_t, std::int32_t, std::int32_t rowBytes) override
    {
        _matteRowBytes = rowBytes;
        return 0;
    }
    std::int32_t SetParameter(std::int32_t key, std::int32_t value) override
    {
        if (key == kParameterHighQuality)
            _highQuality = value != 0;
        return 0;
    }

    // Returns 0 once the pairs have been tried, even if no similarity was found for one of them;
    // GetOriginalMotion tells whether a motion exists. Both field orders are handled alike here:
    // field 0 is the even stored rows, field 1 the odd ones.
    std::int32_t EstimateMotion(std::int32_t frame, const void* image0, const void* image1, const void* image2,
                                const void* matte0, const void* matte1, const void* matte2) override
    {
        if (_width <= 0 || !image0 || !image1)
            return -2;
        if (!_backend)
            _backend = ostrel::openCVBackend();
        if (!_backend)
            return -3;
        const int fields = _fieldOrder == 0 ? 1 : 2;
        for (int field = 0; field < fields; ++field) {
            estimatePair(frame - 1, field, image0, image1, matte0);
            if (image2)
                estimatePair(frame, field, image1, image2, matte1);
        }
        (void)matte2;
        return 0;
    }

    // Leaves values untouched when it returns 0.
    std::int32_t GetOriginalMotion(std::int32_t k, std::int32_t field, double* values) override
    {
        auto it = _motion.find(keyOf(k, field));
        if (it == _motion.end())
            return 0;
        std::copy(it->second.begin(), it->second.end(), values);
        return 1;
    }
    double GetConfidenceValueAtTime(std::int32_t k, std::int32_t field) override
    {
        auto it = _motion.find(keyOf(k, field));
        if (it == _motion.end() || it->second[kMotionFeatures] <= 0)
            return 0.0;
        // The clamp is needed because SetOriginalMotion stores whatever counts it is given. 45
        // inliers of 60 features give 0.75.
        return std::clamp(it->second[kMotionInliers] / it->second[kMotionFeatures], 0.0, 1.0);
    }
    // Reads thirteen values and replaces any motion already stored under k. Smoothing and
    // stabilising use only the matrix in values 4 to 9, so changing dx, dy, rotation or scale
    // alone does not alter them.
    std::int32_t SetOriginalMotion(std::int32_t k, std::int32_t field, const double* values) override
    {
        Motion m;
        std::copy(values, values + kMotionValues, m.begin());
        _motion[keyOf(k, field)] = m;
        return 0;
    }

    std::int32_t StabilizeMotion(bool translation, bool rotation, bool scale, bool) override
    {
        // Both fields are processed even for frame input, where a field without motions simply
        // yields identities.
        for (int field = 0; field < 2; ++field) {
            const std::vector<Pose> c = trajectory(field);
            std::vector<std::array<double, 9>>& out = _stabilized[field];
            out.assign(c.size(), {1, 0, 0, 0, 1, 0, 0, 0, 1});
            for (std::size_t k = 0; k < c.size(); ++k) {
                Pose p;
                // A component that is switched off stays at zero, so the inverse leaves it alone.
                // With translation only, a path at dx 12 gives dx −12 and keeps the frame's
                // rotation and scale.
                p.tx = translation ? c[k].tx : 0;
                p.ty = translation ? c[k].ty : 0;
                p.angle = rotation ? c[k].angle : 0;
                p.logScale = scale ? c[k].logScale : 0;
                out[k] = inverse(matrixOf(p));
            }
        }
        return 0;
    }

    std::int32_t SmoothMotion(float translation, float rotation, float scale) override
    {
        for (int field = 0; field < 2; ++field) {
            const std::vector<Pose> c = trajectory(field);
            const std::vector<Pose> s = smooth(c, translation, rotation, scale);
            std::vector<std::array<double, 9>>& out = _smoothed[field];
            out.assign(c.size(), {1, 0, 0, 0, 1, 0, 0, 0, 1});
            // From where the frame is (C_k) to where it should be (S_k).
            for (std::size_t k = 0; k < c.size(); ++k)
                out[k] = multiply(matrixOf(s[k]), inverse(matrixOf(c[k])));
        }
        return 0;
    }

    std::int32_t GetSmoothMotion(std::int32_t k, std::int32_t field, double* m, std::int32_t) override
    {
        return copyOut(_smoothed[field & 1], k, m);
    }
    std::int32_t GetStabilizedMotion(std::int32_t k, std::int32_t field, double* m, std::int32_t) override
    {
        return copyOut(_stabilized[field & 1], k, m);
    }

    // Without a smoothing result for k the corners are those of the untouched unit square. Each
    // output pointer may be null, and the return value is 0 in either case.
    std::int32_t GetSmoothMotionFrame(std::int32_t k, std::int32_t field, double* x0, double* y0, double* x1,
                                      double* y1, double* x2, double* y2, double* x3, double* y3,
                                      std::int32_t) override
    {
        std::array<double, 9> m{1, 0, 0, 0, 1, 0, 0, 0, 1};
        const auto& s = _smoothed[field & 1];
        if (k >= 0 && std::size_t(k) < s.size())
            m = s[std::size_t(k)];
        const double w = _width * _unit, h = _height * _unit;
        const auto corner = [&](double u, double v, double* x, double* y) {
            // Unit square → centred pixels → transform → unit square.
            const double px = (u - 0.5) * w, py = (v - 0.5) * h;
            // With w 200 and a shift of 10, the left edge u = 0 becomes −100, then −90, and ends
            // at −90 / 200 + 0.5 = 0.05.
            const double qx = m[0] * px + m[1] * py + m[2], qy = m[3] * px + m[4] * py + m[5];
            if (x)
                *x = w > 0 ? qx / w + 0.5 : u;
            if (y)
                *y = h > 0 ? qy / h + 0.5 : v;
        };
        corner(0, 0, x0, y0);
        corner(1, 0, x1, y1);
        corner(1, 1, x2, y2);
        corner(0, 1, x3, y3);
        return 0;
    }

private:
    // Packs motion and field into one ordered key: k 3 of field 1 is 7. trajectory() unpacks it
    // with key & 1 and key / 2, so both must change together.
    static long keyOf(std::int32_t k, std::int32_t field) { return long(k) * 2 + (field & 1); }

    static std::int32_t copyOut(const std::vector<std::array<double, 9>>& list, std::int32_t k, double* m)
    {
        if (k < 0 || std::size_t(k) >= list.size())
            return 0;
        std::copy(list[std::size_t(k)].begin(), list[std::size_t(k)].end(), m);
        return 1;
    }

    /// A picture of one field (or the frame), rows bottom first as stored.
    struct Plane {
        std::vector<unsigned char> bytes;
        int rows = 0;
        // The view borrows the bytes, so the plane must outlive it and must not be resized
        // meanwhile.
        ostrel::GreyPlane view(int width) const { return {bytes.data(), width, rows, std::size_t(width)}; }
    };

    // Field 0 gets the extra row of an odd height: 5 rows split into 3 and 2.
    int rowsOf(int field) const { return _fieldOrder == 0 ? _height : (_height - field + 1) / 2; }

    /// Grey plane of one field (or the frame).
    Plane grey(const void* image, int field) const
    {
        const int fields = _fieldOrder == 0 ? 1 : 2;
        Plane out;
        out.rows = rowsOf(field);
        out.bytes.resize(std::size_t(out.rows) * std::size_t(_width));
        const auto* bytes = static_cast<const unsigned char*>(image);
        for (int r = 0; r < out.rows; ++r) {
            const int stored = fields == 1 ? r : r * 2 + field;
            const unsigned char* p = bytes + std::size_t(stored) * std::size_t(_rowBytes);
            unsigned char* o = out.bytes.data() + std::size_t(r) * std::size_t(_width);
            // Integer luminance weights that sum to 1000; the 500 rounds to nearest, and white
            // gives 255500 / 1000 = 255, so the byte cannot overflow.
            for (int c = 0; c < _width; ++c, p += 4)
                o[c] = static_cast<unsigned char>((299 * p[1] + 587 * p[2] + 114 * p[3] + 500) / 1000);
        }
        return out;
    }

    /// Where corners are looked for (not 0): where the matte is 0.
    Plane featureMask(const void* matte, int field) const
    {
        const int fields = _fieldOrder == 0 ? 1 : 2;
        // Without a matte row length the rows are taken as packed, one byte per picture column.
        const int stride = _matteRowBytes > 0 ? _matteRowBytes : _width;
        Plane out;
        out.rows = rowsOf(field);
        out.bytes.resize(std::size_t(out.rows) * std::size_t(_width));
        const auto* bytes = static_cast<const unsigned char*>(matte);
        for (int r = 0; r < out.rows; ++r) {
            const int stored = fields == 1 ? r : r * 2 + field;
            const unsigned char* p = bytes + std::size_t(stored) * std::size_t(stride);
            unsigned char* o = out.bytes.data() + std::size_t(r) * std::size_t(_width);
            for (int c = 0; c < _width; ++c)
                o[c] = p[c] == 0 ? 255 : 0;
        }
        return out;
    }

    void estimatePair(std::int32_t k, int field, const void* a, const void* b, const void* matte)
    {
        // Frame 0 has no predecessor, so its pair with the image before it is skipped.
        if (k < 0)
            return;
        const Plane ga = grey(a, field);
        const Plane gb = grey(b, field);
        Plane mask;
        if (matte)
            mask = featureMask(matte, field);
        const ostrel::GreyPlane maskView = mask.view(_width);
        ostrel::SimilarityFit fit;
        // When no similarity fits, the map is left as it was, including a motion stored earlier
        // for the same k.
        if (!_backend->fitSimilarity(ga.view(_width), gb.view(_width), matte ? &maskView : nullptr, _highQuality,
                                     fit))
            return;
        Motion m{};
        const double fieldUnit = _unit * (_fieldOrder == 0 ? 1.0 : 2.0);
        // Buffer coordinates (rows bottom first: y up) centred on the
        // picture, in source pixels.
        const double cx = _width / 2.0, cy = ga.rows / 2.0;
        const double A = fit.matrix[0], B = fit.matrix[1], C = fit.matrix[3], D = fit.matrix[4];
        // Moves the origin from the corner to the centre c: the new shift is t + M·c − c. For
        // width 100, scale 1.02 and no corner shift, the centre moves by 51 − 50 = 1 pixel.
        const double tx = fit.matrix[2] + A * cx + B * cy - cx;
        const double ty = fit.matrix[5] + C * cx + D * cy - cy;
        // Source pixels: x scaled by the unit, y by the field's unit.
        const double ux = _unit, uy = fieldUnit;
        m[kMotionMatrix + 0] = A;
        // The off-diagonal terms mix axes with different units in field mode: a01 takes y in and
        // gives x out, hence ux / uy, and a10 the reverse. For frames the two units are equal and
        // nothing changes.
        m[kMotionMatrix + 1] = B * ux / uy;
        m[kMotionMatrix + 2] = tx * ux;
        m[kMotionMatrix + 3] = C * uy / ux;
        m[kMotionMatrix + 4] = D;
        m[kMotionMatrix + 5] = ty * uy;
        m[kMotionDX] = tx * ux;
        m[kMotionDY] = ty * uy;
        m[kMotionRotation] = std::atan2(C, A);
        m[kMotionScale] = std::hypot(A, C);
        m[kMotionInliers] = fit.inliers;
        m[kMotionFeatures] = fit.features;
        m[kMotionResidual] = fit.residual;
        _motion[keyOf(k, field)] = m;
    }

    /// C_0 = identity, C_{k+1} = motion_k ∘ C_k, for k up to the last motion
    /// of the set-up (a missing motion counts as none).
    std::vector<Pose> trajectory(int field) const
    {
        // The path covers the set-up's frames and is extended by any motion stored beyond them.
        // Ten motions give eleven poses, one for each frame they connect.
        int last = _frames;
        for (const auto& [key, value] : _motion)
            if ((key & 1) == field)
                last = std::max(last, int(key / 2) + 1);
        std::vector<Pose> out(std::size_t(last) + 1);
        std::array<double, 9> c{1, 0, 0, 0, 1, 0, 0, 0, 1};
        for (int k = 0; k < last; ++k) {
            auto it = _motion.find(keyOf(k, field));
            if (it != _motion.end()) {
                const Motion& m = it->second;
                const std::array<double, 9> step{m[kMotionMatrix + 0], m[kMotionMatrix + 1], m[kMotionMatrix + 2],
                                                 m[kMotionMatrix + 3], m[kMotionMatrix + 4], m[kMotionMatrix + 5],
                                                 0, 0, 1};
                // The new step goes on the left because it acts on the result of the earlier ones.
                c = multiply(step, c);
            }
            out[std::size_t(k) + 1] = poseOf(c);
        }
        // Angles unwrapped, so that the filter sees a continuous path.
        for (std::size_t k = 1; k < out.size(); ++k) {
            // A step from 3.1 to −3.1 is a difference of −6.2, which becomes about 0.083, so the
            // path continues at 3.183 instead of jumping a full turn.
            double d = out[k].angle - out[k - 1].angle;
            while (d > M_PI)
                d -= 2 * M_PI;
            while (d < -M_PI)
                d += 2 * M_PI;
            out[k].angle = out[k - 1].angle + d;
        }
        return out;
    }

    static std::vector<double> gaussian(const std::vector<double>& v, double sigma)
    {
        // Written as a negated comparison so that a NaN sigma also returns the values unchanged.
        if (!(sigma > 1e-6) || v.size() < 2)
            return v;
        // Three sigmas hold nearly all of the weight: an amount of 0.5 gives sigma 5 and a window
        // of 15 frames on either side.
        const int radius = int(std::ceil(sigma * 3));
        std::vector<double> out(v.size());
        const int n = int(v.size());
        for (int i = 0; i < n; ++i) {
            double sum = 0, weight = 0;
            for (int j = -radius; j <= radius; ++j) {
                // Beyond the ends the first or last value is repeated, so the window always has
                // its full weight and the output keeps one value per frame.
                const int at = std::clamp(i + j, 0, n - 1);
                const double w = std::exp(-0.5 * (j * j) / (sigma * sigma));
                sum += w * v[std::size_t(at)];
                weight += w;
            }
            out[std::size_t(i)] = sum / weight;
        }
        return out;
    }

    static std::vector<Pose> smooth(const std::vector<Pose>& c, double t, double r, double s)
    {
        std::vector<double> x, y, a, l;
        for (const Pose& p : c) {
            x.push_back(p.tx);
            y.push_back(p.ty);
            a.push_back(p.angle);
            l.push_back(p.logScale);
        }
        x = gaussian(x, t * 10.0);
        y = gaussian(y, t * 10.0);
        a = gaussian(a, r * 10.0);
        l = gaussian(l, s * 10.0);
        std::vector<Pose> out(c.size());
        for (std::size_t k = 0; k < c.size(); ++k)
            out[k] = Pose{x[k], y[k], a[k], l[k]};
        return out;
    }

    // Borrowed, not owned: the back end lives as long as the process.
    ostrel::OpenCVBackend* _backend = nullptr;
    int _frames = 0;
    int _fieldOrder = 0;
    int _width = 0, _height = 0, _rowBytes = 0, _matteRowBytes = 0;
    double _unit = 1.0;
    bool _highQuality = false;
    std::map<long, Motion> _motion;
    std::vector<std::array<double, 9>> _smoothed[2];
    std::vector<std::array<double, 9>> _stabilized[2];
};

} // namespace ostrel::dominant

std::unique_ptr<JGDominantMotionTrackerInterface> JGCreateDominantMotionTracker(const KWUUID& identifier)
{
    // A stabiliser is created even when OpenCV cannot be loaded; the back end is then looked up
    // only if EstimateMotion is called.
    if (identifier == kJGDominantMotionStabilizerID)
        return std::make_unique<ostrel::dominant::Tracker>(nullptr);
    if (identifier != kJGDominantMotionEstimatorID)
        return nullptr;
    // Estimating is OpenCV's: without its module there is no estimator.
    ostrel::OpenCVBackend* backend = ostrel::openCVBackend();
    return backend ? std::make_unique<ostrel::dominant::Tracker>(backend) : nullptr;
}
