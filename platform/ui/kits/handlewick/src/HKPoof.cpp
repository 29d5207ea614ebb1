/*
 * Keeps a log of recent poofs and draws those still playing in a view as fading, growing discs.
 * HKPoofAtViewLocation adds a record and asks the view to redraw; HKDrawPoofs then works out each
 * disc's opacity and radius from its age. The functions that touch the log share it under one
 * mutex.
 */
#include <handlewick/HKPoof.h>

#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <runtime/MainLoop.h>
#include <ui/View.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <deque>
#include <mutex>

namespace {

struct PoofLog {
    std::mutex mutex;
    std::deque<HKPoofRecord> records;
};

PoofLog& poofLog()
{
    static PoofLog log;
    return log;
}

// Start times and ages are both read through here, so that they can be subtracted.
double nowSeconds()
{
    if (rt::MainLoop* loop = rt::MainLoop::main())
        return loop->now();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

void HKPoofAtViewLocation(double x, double y, ui::View* view, bool animate)
{
    {
        PoofLog& log = poofLog();
        std::lock_guard<std::mutex> lock(log.mutex);
        log.records.push_back(HKPoofRecord{x, y, view, animate, nowSeconds()});
        // Just the newest 64 records are kept; the oldest drop out first, even if still playing.
        while (log.records.size() > 64)
            log.records.pop_front();
    }
    // The view draws the puff from its next redraw on.
    if (animate && view)
        view->setNeedsDisplay();
}

std::vector<HKPoofRecord> HKRecordedPoofs()
{
    PoofLog& log = poofLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    // Returns a copy, so the caller can read it without the lock.
    return {log.records.begin(), log.records.end()};
}

void HKClearRecordedPoofs()
{
    PoofLog& log = poofLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    log.records.clear();
}

double HKPoofOpacityAt(double t)
{
    if (t <= 0.0)
        return 1.0;
    if (t >= HKPoofDuration)
        return 0.0;
    return 1.0 - t / HKPoofDuration;
}

double HKPoofRadiusAt(double t)
{
    // The radius grows from 8 to 24 and is 16 halfway through; times outside the duration are
    // clamped to the ends.
    const double f = std::clamp(t / HKPoofDuration, 0.0, 1.0);
    return 8.0 + 16.0 * f;
}

std::vector<HKPoofRecord> HKPoofsPlayingIn(const ui::View* view)
{
    const double now = nowSeconds();
    PoofLog& log = poofLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    std::vector<HKPoofRecord> out;
    // A null view matches nothing, not even records whose view was cleared by HKForgetPoofsOf.
    for (const HKPoofRecord& r : log.records)
        if (r.view == view && view && r.animate && now - r.startTime < HKPoofDuration)
            out.push_back(r);
    return out;
}

bool HKDrawPoofs(const ui::View* view, double scale, double pixelHeight)
{
    const std::vector<HKPoofRecord> poofs = HKPoofsPlayingIn(view);
    // Without a context nothing is drawn, but the result still tells whether poofs are playing.
    if (poofs.empty() || !Rasterine::currentContext())
        return !poofs.empty();
    using namespace Rasterine::GLenums;
    Rasterine::GL gl;
    const double now = nowSeconds();
    const bool blending = gl.isEnabled(kBlend);
    gl.enable(kBlend);
    gl.blendFunc(kSrcAlpha, kOneMinusSrcAlpha);
    constexpr int kSegments = 32;
    for (const HKPoofRecord& r : poofs) {
        const double t = now - r.startTime;
        const double alpha = HKPoofOpacityAt(t), radius = HKPoofRadiusAt(t) * scale;
        // Flips y to GL's upward axis: y = 30 at scale 2 in a height of 200 pixels gives 140.
        const double cx = r.x * scale, cy = pixelHeight - r.y * scale;
        // A grey disc, lighter towards its centre.
        gl.begin(kTriangleFan);
        gl.color4d(0.95, 0.95, 0.95, 0.9 * alpha);
        gl.vertex2d(cx, cy);
        gl.color4d(0.7, 0.7, 0.7, 0.6 * alpha);
        // The inclusive bound repeats the first rim point and so closes the disc.
        for (int i = 0; i <= kSegments; ++i) {
            const double a = 2 * M_PI * i / kSegments;
            gl.vertex2d(cx + radius * std::cos(a), cy + radius * std::sin(a));
        }
        gl.end();
    }
    // Keeps the last disc's translucent grey from tinting later drawing.
    gl.color4d(1, 1, 1, 1);
    if (!blending)
        gl.disable(kBlend);
    return true;
}

void HKForgetPoofsOf(const ui::View* view)
{
    // The records stay in the log, but with a null view they no longer play, and a new view at the
    // same address does not inherit them.
    PoofLog& log = poofLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    for (HKPoofRecord& r : log.records)
        if (r.view == view)
            r.view = nullptr;
}
