#pragma once

// Trackers on a behaviour of a 30 fps scene, with a glue double that serves
// frames drawn by the test (flipped, as the application's glue delivers
// them) and records the session calls. Test-only.

#include "../BasicMotion/BasicMotionTestKit.h"

#include <Behaviors/Tracking/QVTrackerAppSpecific.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace bhtrackingtest {

using namespace bhmotiontest;

/// A W × H picture of grey levels in [0, 1], rows from the top.
struct Picture {
    int width = 0, height = 0;
    std::vector<float> grey;
    float& at(int x, int y) { return grey[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

/// Serves pictures of a clip by frame number; counts the renders.
class FakeGlue : public QVTrackerAppSpecific {
public:
    FakeGlue(int w, int h, std::function<Picture(int frame)> frames) : _w(w), _h(h), _frames(std::move(frames)) {}

    void cleanup(QVTracker*, QVChanSceneNodeRef*) override { ++cleanups; }
    void notify(QVChanSceneNodeRef*, bool) override { ++notifications; }
    KWRect<double> getImageBounds(const CMTime&, QVChanSceneNodeRef*) override
    {
        return KWRect<double>(-_w / 2, -_h / 2, _w, _h);
    }
    std::shared_ptr<KWBitmap> getImage(const CMTime& time, QVChanSceneNodeRef*, KWRect<double>& bounds,
                                       const KWRect<double>& region, KWRect<double>& visible,
                                       KWPixelFormat::ChannelOrder, const KWColorSpaceHandle&) override
    {
        bounds = KWRect<double>(-_w / 2, -_h / 2, _w, _h);
        visible.x = std::max(bounds.x, region.x);
        visible.y = std::max(bounds.y, region.y);
        visible.width = std::max(0.0, std::min(bounds.x + bounds.width, region.x + region.width) - visible.x);
        visible.height = std::max(0.0, std::min(bounds.y + bounds.height, region.y + region.height) - visible.y);
        if (!_frames)
            return nullptr;
        const int frame = int(std::lround(CMTimeGetSeconds(time) * 30.0));
        ++renders;
        const Picture p = _frames(frame);
        auto bitmap = std::make_shared<KWBitmap>(_w, _h, KWPixelFormat::kARGB8, KWColorSpaceCache::sRGB());
        for (int y = 0; y < _h; ++y) {
            // Flipped: the stored first row is the picture's bottom row.
            unsigned char* row = bitmap->getRowAddress(_h - 1 - y);
            for (int x = 0; x < _w; ++x) {
                const int v = int(std::lround(std::clamp(p.grey[std::size_t(y * _w + x)], 0.0f, 1.0f) * 255.0f));
                row[x * 4 + 0] = 255;
                row[x * 4 + 1] = row[x * 4 + 2] = row[x * 4 + 3] = static_cast<unsigned char>(v);
            }
        }
        return bitmap;
    }
    std::shared_ptr<KWBitmap> getSubImage(const CMTime&, QVChanSceneNodeRef*, KWRect<double>&, const KWRect<double>&,
                                          KWRect<double>&, KWPixelFormat::ChannelOrder,
                                          const KWColorSpaceHandle&) override
    {
        return nullptr;
    }
    bool isImageFlipped() override { return true; }
    std::int32_t getSourceFieldDominance(QVChanSceneNodeRef*) override { return dominance; }
    void setSupportInterlacedTracking(bool on) override { interlaced = on; }
    double getSourceAspectRatio(QVChanSceneNodeRef*) override { return 1.0; }
    void update(QVChanSceneNodeRef**, const CMTime&) override {}
    void init(QVTracker*, QVChanSceneNodeRef*, const CMTime& time, bool forward) override
    {
        ++inits;
        initTime = time;
        initForward = forward;
    }
    void finalize(QVTracker*, QVChanSceneNodeRef*) override { ++finalizes; }
    void moveObject(QVChannelFolder*, QVChanSceneNodeRef*, const CMTime&, double, double) override {}
    void moveObject4Corner(QVChannelFolder*, QVChanSceneNodeRef*, const CMTime&, int, double, double) override {}
    void dumpImage(const std::shared_ptr<KWBitmap>&) override {}

    int renders = 0, inits = 0, finalizes = 0, notifications = 0, cleanups = 0;
    std::int32_t dominance = 0; ///< the source's field dominance to report
    bool interlaced = false;    ///< the last setSupportInterlacedTracking
    CMTime initTime = kCMTimeZero;
    bool initForward = true;

private:
    int _w, _h;
    std::function<Picture(int frame)> _frames;
};

/// Deterministic value noise in [0, 1]: a lattice of pseudo-random values
/// every `cell` pixels, interpolated smoothly.
inline float noiseAt(double x, double y, double cell, std::uint32_t seed)
{
    const auto lattice = [seed](long i, long j) {
        std::uint32_t h = std::uint32_t(i) * 374761393u + std::uint32_t(j) * 668265263u + seed * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return float((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
    };
    const double u = x / cell, v = y / cell;
    const long i = long(std::floor(u)), j = long(std::floor(v));
    const double fu = u - double(i), fv = v - double(j);
    const double su = fu * fu * (3 - 2 * fu), sv = fv * fv * (3 - 2 * fv);
    const double a = lattice(i, j), b = lattice(i + 1, j), c = lattice(i, j + 1), d = lattice(i + 1, j + 1);
    return float(a + (b - a) * su + (c - a) * sv + (a - b - c + d) * su * sv);
}

/// A tracker fixture: the source layer ("Footage") and the owning
/// behaviour on the scene's layer, 40 frames long.
class TrackingFixture : public BasicMotionFixture {
protected:
    static constexpr int kFrames = 40;

    TrackingFixture()
    {
        const KWTimeRange range(kCMTimeZero, frame(kFrames));
        scene().setTimeRange(range);
        scene().setPlayRange(range);
        _footage = makeLayer("Footage");
        scene().addRootNodeBefore(_footage, nullptr);
        _footage->setTimeExtent(range);
        layer()->setTimeExtent(range);
        _owner = makeAffine("Owner");
        layer()->addBehavior(_owner, nullptr);
        _owner->getRootChannel()->setTimeExtent(range);
        settle();
    }
    QVChannelFolder* ownerFolder() { return _owner->getRootChannel(); }

    QVLayer* _footage = nullptr;
    AffineBehavior* _owner = nullptr;
};

/// A channel's identity and settings as a table row: kNoChannelValue where a
/// value or range is not checked, -1 where keyframability or interpolation is
/// not.
constexpr double kNoChannelValue = -12345.0;
struct ChannelRow {
    const char* what;
    QVChannelBase* channel;
    std::uint32_t id;
    std::uint64_t flags; // bits the channel must carry
    double value, min, max;
    int keyframable; // 1 yes, 0 no
    int interpolation;
};

inline void expectChannelRows(const std::vector<ChannelRow>& rows)
{
    for (const ChannelRow& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_NE(r.channel, nullptr);
        EXPECT_EQ(r.channel->getID(), r.id);
        EXPECT_EQ(r.channel->getFlags() & r.flags, r.flags);
        auto* c = dynamic_cast<QVChannel*>(r.channel);
        if (r.value != kNoChannelValue) {
            ASSERT_NE(c, nullptr);
            EXPECT_DOUBLE_EQ(c->getValueAsDouble(kCMTimeZero), r.value);
        }
        if (r.min != kNoChannelValue) {
            ASSERT_NE(c, nullptr);
            EXPECT_DOUBLE_EQ(c->getMin(), r.min);
            EXPECT_DOUBLE_EQ(c->getMax(), r.max);
        }
        if (r.keyframable >= 0) {
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->isKeyframable(), r.keyframable == 1);
        }
        if (r.interpolation >= 0) {
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->getInterpolation(), std::uint32_t(r.interpolation));
        }
    }
}

} // namespace bhtrackingtest
