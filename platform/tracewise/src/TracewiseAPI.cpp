/*
 * Follows patterns through frames by template matching and stores, per entry, a result for each
 * frame followed. The caller gives the frame's size and pixels and the entry's rectangles, calls
 * start, then trackFrame frame by frame: the first call that succeeds cuts the reference pattern,
 * and later ones look for it around a predicted place. Positions given and returned have their
 * origin at the frame's centre with y up, while matching counts image pixels from the top left
 * with y down; begin, follow and refine convert between the two.
 */
#include <tracewise/TracewiseAPI.h>

#include "TracewiseOpenCV.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

TracewiseAPI::~TracewiseAPI() = default;

namespace {

struct Rect {
    double top = 0, left = 0, width = 0, height = 0;
};

// One frame's measurement. The has flags tell a measured value from a default, so a getter can
// leave the caller's variable alone when nothing was measured.
struct Result {
    double x = 0, y = 0;
    double score = 0;
    double tx = 0, ty = 0;
    double rotation = 0;
    bool hasRotation = false;
    double scale = 1.0;
    bool hasScale = false;
    double sx = 1.0, sy = 1.0;
    bool hasStretch = false;
    bool usable = false;
};

// Rectangles, switches, tolerance and known positions are settings and outlive start; the results,
// the reference and the started flag belong to one session.
struct Entry {
    Rect pattern;
    Rect search;
    bool useScale = false, useRotation = false, useStretch = false;
    double tolerance = 0.75;
    int behavior = 0;
    std::map<long, std::pair<double, double>> known;
    std::map<long, Result> results;
    // Session state: the reference pattern (grey, as cut) and where it was.
    tracewise::GreyArea reference;
    double originX = 0, originY = 0;    // tracker coordinates of the first position
    double cutLeft = 0, cutTop = 0;     // image coordinates of the cut's top left
    double lastX = 0, lastY = 0;        // last followed position
    double velX = 0, velY = 0;          // its last displacement
    bool started = false;
};

// Frames are keyed by the nearest whole number, halves away from zero: 10.4 shares key 10 with
// 10.0, while 10.5 becomes 11.
long frameKey(float f) { return std::lround(double(f)); }

/// A rectangle of the frame in whole pixels, y down.
struct Area {
    int x = 0, y = 0, width = 0, height = 0;
};

class Tracker final : public TracewiseAPI {
public:
    void appendEntry(double, double) override { _entries.emplace_back(); }
    void insertEntry(int index, const void*, double, double) override
    {
        // An index outside the list appends, so an index equal to the count adds at the end.
        // Inserting shifts the index of every later entry.
        if (index < 0 || std::size_t(index) >= _entries.size())
            _entries.emplace_back();
        else
            _entries.insert(_entries.begin() + index, Entry());
    }
    void removeEntry(int index) override
    {
        if (index >= 0 && std::size_t(index) < _entries.size())
            _entries.erase(_entries.begin() + index);
    }
    void removeAllEntries() override { _entries.clear(); }
    int getNumberOfEntries() const override { return int(_entries.size()); }

    void setFrameRange(float first, float last) override
    {
        _first = first;
        _last = last;
    }
    void setFrameSize(int width, int height) override
    {
        _width = std::max(0, width);
        _height = std::max(0, height);
    }
    // Only the pointer is kept. The pixels must stay valid, and match the size given to
    // setFrameSize, for as long as trackFrame may read them.
    void setFrameImage(const void* argbPixels, bool flipped, float) override
    {
        _pixels = static_cast<const unsigned char*>(argbPixels);
        _flipped = flipped;
    }

    // The rectangle is read when the pattern is cut; changing it during a session has no effect
    // until start is called again.
    void setPatternRect(int i, float, double top, double left, double width, double height) override
    {
        if (Entry* e = entry(i))
            e->pattern = Rect{top, left, width, height};
    }
    void setSearchRect(int i, float, double top, double left, double width, double height) override
    {
        if (Entry* e = entry(i))
            e->search = Rect{top, left, width, height};
    }
    void setUseScale(int i, bool on) override
    {
        if (Entry* e = entry(i))
            e->useScale = on;
    }
    void setUseRotation(int i, bool on) override
    {
        if (Entry* e = entry(i))
            e->useRotation = on;
    }
    void setUseStretch(int i, bool on) override
    {
        if (Entry* e = entry(i))
            e->useStretch = on;
    }
    void setFailureTolerance(int i, double tolerance) override
    {
        if (Entry* e = entry(i))
            e->tolerance = tolerance;
    }
    void setFailureBehavior(int i, int behavior) override
    {
        if (Entry* e = entry(i))
            e->behavior = behavior;
    }

    void getPosition(int i, float f, double* x, double* y) override
    {
        // Without a result for the frame the outputs keep what the caller put in them; hasResult
        // tells the two cases apart.
        if (const Result* r = result(i, f)) {
            if (x)
                *x = r->x;
            if (y)
                *y = r->y;
        }
    }
    void setKnownPosition(int i, float f, double x, double y) override
    {
        if (Entry* e = entry(i))
            e->known[frameKey(f)] = {x, y};
    }
    void getScore(int i, float f, double* score) override
    {
        if (const Result* r = result(i, f); r && score)
            *score = r->score;
    }
    void getTranslation(int i, float f, double* x, double* y) override
    {
        if (const Result* r = result(i, f)) {
            if (x)
                *x = r->tx;
            if (y)
                *y = r->ty;
        }
    }
    void getRotation(int i, float f, double* angle) override
    {
        if (const Result* r = result(i, f); r && r->hasRotation && angle)
            *angle = r->rotation;
    }
    // The measured scale is uniform, so both outputs receive the same value.
    void getPatternScale(int i, float f, double* scale, double* scale2) override
    {
        const Result* r = result(i, f);
        if (!r || !r->hasScale)
            return;
        if (scale)
            *scale = r->scale;
        if (scale2)
            *scale2 = r->scale;
    }
    void getStretch(int i, float f, double* x, double* y) override
    {
        const Result* r = result(i, f);
        if (!r || !r->hasStretch)
            return;
        if (x)
            *x = r->sx;
        if (y)
            *y = r->sy;
    }

    void start(float first) override
    {
        _first = first;
        // Origin, last position and displacement need no reset here, because begin sets them
        // before follow can read them.
        for (Entry& e : _entries) {
            e.results.clear();
            e.reference = tracewise::GreyArea();
            e.started = false;
        }
    }

    bool trackFrame(int i, bool forward, float f) override
    {
        Entry* e = entry(i);
        if (!e || !_pixels || _width <= 0 || _height <= 0)
            return false;
        // Matching is OpenCV's: without its module no frame is followed.
        if (!_backend)
            _backend = tracewise::openCVBackend();
        if (!_backend)
            return false;
        const long key = frameKey(f);
        // With this behavior a known position for the frame replaces matching, with full score. It
        // counts only once the session has started, since the translation is relative to the
        // origin that begin sets. Updating the last position and displacement lets the next search
        // continue from the known place.
        if (e->behavior == 5) {
            auto known = e->known.find(key);
            if (known != e->known.end() && e->started) {
                Result r;
                r.x = known->second.first;
                r.y = known->second.second;
                r.score = 1.0;
                r.usable = true;
                r.tx = r.x - e->originX;
                r.ty = r.y - e->originY;
                e->velX = r.x - e->lastX;
                e->velY = r.y - e->lastY;
                e->lastX = r.x;
                e->lastY = r.y;
                e->results[key] = r;
                return true;
            }
        }
        // A failed begin leaves started false, so the next call tries to cut the pattern from its
        // own frame.
        if (!e->started)
            return begin(*e, key);
        (void)forward;
        return follow(*e, key);
    }

    // Nothing is pending here: trackFrame stores each result as it is found.
    void finish(float) override {}
    bool hasResult(int i, float f) override { return result(i, f) != nullptr; }
    bool isResultUsable(int i, float f) override
    {
        const Result* r = result(i, f);
        return r && r->usable;
    }

private:
    // The pointer is into the vector, so it must not be kept across adding or removing entries.
    Entry* entry(int i) { return i >= 0 && std::size_t(i) < _entries.size() ? &_entries[std::size_t(i)] : nullptr; }
    const Result* result(int i, float f)
    {
        Entry* e = entry(i);
        if (!e)
            return nullptr;
        auto it = e->results.find(frameKey(f));
        return it == e->results.end() ? nullptr : &it->second;
    }
    /// The grey levels (0 to 1) of a rectangle of the frame, rows from the
    /// top: only what a match looks at is converted.
    tracewise::GreyArea region(const Area& r) const
    {
        // The rectangle must lie inside the frame, as nothing is checked here; begin, follow and
        // refine each make sure of it first.
        tracewise::GreyArea out;
        out.width = r.width;
        out.height = r.height;
        out.levels.resize(std::size_t(r.width) * std::size_t(r.height));
        for (int y = 0; y < r.height; ++y) {
            const int row = r.y + y;
            // A flipped image stores its bottom row first: with a height of 1080, row 0 from the
            // top is stored row 1079.
            const int stored = _flipped ? _height - 1 - row : row;
            const unsigned char* p = _pixels + (std::size_t(stored) * std::size_t(_width) + std::size_t(r.x)) * 4;
            float* o = out.row(y);
            // Pixels are four bytes without padding between rows. Byte 0 (alpha) is skipped, and
            // the weights of red, green and blue add up to 1, so white gives about 1.0.
            for (int c = 0; c < r.width; ++c, p += 4)
                o[c] = float(0.299 / 255.0) * p[1] + float(0.587 / 255.0) * p[2] + float(0.114 / 255.0) * p[3];
        }
        return out;
    }
    double centreColumn() const { return std::floor(_width / 2.0); }
    double centreRow() const { return _height - std::floor(_height / 2.0); }

    /// The first frame of a session: the pattern is cut where it is.
    bool begin(Entry& e, long key)
    {
        const int w = int(std::floor(e.pattern.width));
        const int h = int(std::floor(e.pattern.height));
        // For a 1920 × 1080 frame, a pattern with left -50, top 30, width 100 and height 60 is cut
        // at column 960 - 50 = 910 and row 540 - 30 = 510, and its origin is (0, 0).
        const double left = e.pattern.left + centreColumn();
        const double top = centreRow() - e.pattern.top;
        const int l = int(std::floor(left));
        const int t = int(std::floor(top));
        // A pattern partly outside the frame is refused rather than clipped, which would move its
        // centre away from the origin.
        if (w < 2 || h < 2 || l < 0 || t < 0 || l + w > _width || t + h > _height)
            return false;
        e.reference = region(Area{l, t, w, h});
        e.cutLeft = l;
        e.cutTop = t;
        // The origin keeps the rectangle's fractions although the cut is on whole pixels. Later
        // positions add only the movement since the cut, so the rounding does not shift them.
        e.originX = e.pattern.left + e.pattern.width / 2.0;
        e.originY = e.pattern.top - e.pattern.height / 2.0;
        e.lastX = e.originX;
        e.lastY = e.originY;
        e.velX = e.velY = 0;
        e.started = true;
        Result r;
        r.x = e.originX;
        r.y = e.originY;
        r.score = 1.0;
        r.usable = true;
        e.results[key] = r;
        return true;
    }

    bool follow(Entry& e, long key)
    {
        const int w = e.reference.width;
        const int h = e.reference.height;
        // Where the cut's top left is expected now (image coordinates).
        const double expectX = e.lastX + e.velX;
        const double expectY = e.lastY + e.velY;
        const double cutX = e.cutLeft + (expectX - e.originX);
        const double cutY = e.cutTop - (expectY - e.originY);
        // The search rectangle gives the window's size and the prediction gives its centre. A 200
        // pixel window for a 100 pixel pattern starts 50 pixels left of the expected cut.
        const int sw = std::max(int(std::ceil(e.search.width)), w);
        const int sh = std::max(int(std::ceil(e.search.height)), h);
        int sl = int(std::lround(cutX + w / 2.0 - sw / 2.0));
        int st = int(std::lround(cutY + h / 2.0 - sh / 2.0));
        int sr = sl + sw;
        int sb = st + sh;
        sl = std::max(sl, 0);
        st = std::max(st, 0);
        sr = std::min(sr, _width);
        sb = std::min(sb, _height);
        // After clipping to the frame, the window must exceed the pattern by two pixels each way.
        // That leaves at least three places per axis, so a peak can have a neighbour on both
        // sides.
        if (sr - sl < w + 2 || sb - st < h + 2)
            return false;
        const tracewise::Match found = _backend->match(region(Area{sl, st, sr - sl, sb - st}), e.reference);
        // A peak that is not finite must be caught before the clamp, as NaN would pass through it
        // and also through the tolerance test.
        if (!std::isfinite(found.peak))
            return false;
        const double dx = found.dx, dy = found.dy;
        const double score = std::clamp(found.peak, 0.0, 1.0);
        // The tolerance is the lowest score accepted: with 0.75, a score of 0.74 fails and stores
        // nothing.
        if (score < e.tolerance)
            return false;
        const double foundLeft = sl + found.x + dx;
        const double foundTop = st + found.y + dy;
        Result r;
        r.x = e.originX + (foundLeft - e.cutLeft);
        // The sign turns because image rows grow downwards: a match 3 rows lower gives a y smaller
        // by 3.
        r.y = e.originY - (foundTop - e.cutTop);
        r.score = score;
        r.usable = true;
        r.tx = r.x - e.originX;
        r.ty = r.y - e.originY;
        if (e.useScale || e.useRotation || e.useStretch)
            refine(e, sl + found.x, st + found.y, dx, dy, r);
        e.velX = r.x - e.lastX;
        e.velY = r.y - e.lastY;
        e.lastX = r.x;
        e.lastY = r.y;
        e.results[key] = r;
        return true;
    }

    /// Scale, rotation and stretch by an affine alignment of the pattern
    /// onto the frame around the match; a failed alignment measures nothing.
    void refine(const Entry& e, int left, int top, double dx, double dy, Result& r) const
    {
        // A quarter of the pattern's width on each side, at least 2 pixels, gives the alignment
        // room for growth and rotation.
        const int margin = std::max(2, e.reference.width / 4);
        const int l = std::max(0, left - margin);
        const int t = std::max(0, top - margin);
        const int rr = std::min(_width, left + e.reference.width + margin);
        const int b = std::min(_height, top + e.reference.height + margin);
        if (rr - l < e.reference.width || b - t < e.reference.height)
            return;
        const tracewise::GreyArea area = region(Area{l, t, rr - l, b - t});
        // Starts as a pure shift to the match. With a 100 pixel wide pattern and no clipping, left
        // - l is 25, so the shift in x is 25 + dx.
        float warp[6] = {1, 0, float(left - l + dx), 0, 1, float(top - t + dy)};
        if (!_backend->alignAffine(e.reference, area, warp))
            return;
        // warp maps pattern coordinates into the frame (y down).
        const double a = warp[0], bb = warp[1];
        const double c = warp[3], d = warp[4];
        const double det = a * d - bb * c;
        // A determinant of zero or less means a collapsed or mirrored pattern, which has no usable
        // scale; the has flags stay false while the position still stands.
        if (!std::isfinite(det) || det <= 0)
            return;
        // The determinant is the change in area, so its root is the uniform scale: 1.21 gives 1.1.
        const double scale = std::sqrt(det);
        if (e.useRotation) {
            // In radians; the minus turns the y-down angle into one that is positive
            // counter-clockwise.
            r.rotation = -std::atan2(c, a);
            r.hasRotation = true;
        }
        if (e.useScale) {
            r.scale = scale;
            r.hasScale = true;
        }
        if (e.useStretch) {
            // Lengths of the mapped axes with the uniform scale divided out: a = 1.2 and d = 1
            // without shear give about 1.095 and 0.913.
            r.sx = std::hypot(a, c) / scale;
            r.sy = std::hypot(bb, d) / scale;
            r.hasStretch = true;
        }
    }

    // Borrowed from the module and shared by all trackers, so it is not deleted here.
    tracewise::OpenCVBackend* _backend = nullptr;
    std::vector<Entry> _entries;
    const unsigned char* _pixels = nullptr;
    bool _flipped = false;
    int _width = 0, _height = 0;
    float _first = 0, _last = 0;
};

} // namespace

// The caller owns the instance and gives it back through releaseTracewiseAPIInstance.
TracewiseAPI* createTracewiseAPIInstance() { return new Tracker(); }

void releaseTracewiseAPIInstance(TracewiseAPI* instance) { delete instance; }
