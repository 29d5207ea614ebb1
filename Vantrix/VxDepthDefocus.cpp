/*
 * Averages an image over a disk per output pixel, sized by the depth of the plane under that
 * pixel, or over one fixed polygon when depth is ignored. The setters copy values into program
 * slots, and the depth-driven processor path reads them back from there. Slot 1, the largest depth
 * and radius, is written by GetDOD and caps the blur in RenderTile; until GetDOD runs, the limits
 * from SetParams stand. RenderTile builds a summed-area table of the tile's input, then adds
 * whole-pixel spans from the table to separately weighted rim pixels.
 */
#include <Vantrix/VxDepthDefocus.h>

#include <Vantrix/VxNbDepthMath.h>

#include <nimbrel/core/NBHandler.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/core/NBTile.h>

#include <cmath>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VX_DEFOCUS_SSE 1
#endif

namespace {

constexpr double kTwoPi = 6.283185307179586;

/// The summed-area table of a tile's input, in double so that sums over a
/// whole tile keep the precision of one pixel. Entry (i + 1, j + 1) holds the
/// sum of the pixels of columns 0 … i and rows 0 … j of the table's area.
/// One per worker thread, grown as needed and reused from tile to tile.
struct SummedArea {
    std::vector<double> v;
    NBRect area{};
    int width = 0;

    // The vector grows but does not shrink, so it may be longer than the current table and hold
    // values of an earlier tile; index it by width, not by v.size().
    void build(const NBTile& t, NBRect a)
    {
        area = a;
        width = a.Width() + 1;
        const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(a.Height() + 1) * 4;
        if (v.size() < n)
            v.resize(n);
        // Row 0, and column 0 further down, must be zeroed by hand because old values may be
        // there. The zeros let a span that starts at the area's edge use the same four look-ups as
        // one inside it.
        std::fill(v.begin(), v.begin() + 4 * width, 0.0);
        for (int j = 0; j < a.Height(); ++j) {
            double* row = &v[static_cast<std::size_t>(j + 1) * width * 4];
            const double* above = row - width * 4;
            row[0] = row[1] = row[2] = row[3] = 0.0;
            double run[4] = {0, 0, 0, 0};
            for (int i = 0; i < a.Width(); ++i) {
                const NBVec4f p = t.InputPixel(0, a.x0 + i, a.y0 + j);
                run[0] += p.x;
                run[1] += p.y;
                run[2] += p.z;
                run[3] += p.w;
                double* e = row + 4 * (i + 1);
                const double* u = above + 4 * (i + 1);
                e[0] = u[0] + run[0];
                e[1] = u[1] + run[1];
                e[2] = u[2] + run[2];
                e[3] = u[3] + run[3];
            }
        }
    }
    const double* at(int i, int j) const { return &v[(static_cast<std::size_t>(j) * width + i) * 4]; }
    /// The sum of pixels i0 … i1 of row j (image positions), clipped to the
    /// table's area.
    void rowSum(int j, int i0, int i1, double* out) const
    {
        out[0] = out[1] = out[2] = out[3] = 0.0;
        if (j < area.y0 || j >= area.y1)
            return;
        // Image columns become table columns, both ends inclusive: with area.x0 = 10, pixels 12 to
        // 14 give a = 2 and b = 4, and the difference of columns 5 and 2 covers three pixels.
        const int a = std::max(i0, area.x0) - area.x0;
        const int b = std::min(i1, area.x1 - 1) - area.x0;
        if (b < a)
            return;
        const int r = j - area.y0;
        const double* p11 = at(b + 1, r + 1);
        const double* p01 = at(a, r + 1);
        const double* p10 = at(b + 1, r);
        const double* p00 = at(a, r);
        for (int c = 0; c < 4; ++c)
            out[c] = p11[c] - p01[c] - p10[c] + p00[c];
    }
};

thread_local SummedArea tSummedArea;

/// The steps of one disk (`VxDepthDefocus::planDisk`), kept while pixels
/// share their radius.
struct DiskPlan {
    struct Rim {
        int dx, v;
        float w;
    };
    struct Row {
        int v, h;
    };
    int R = -1;
    float r2min = -1, r2max = -1;
    std::vector<Rim> rims;
    std::vector<Row> rows;
    double total = 0;

    void make(int radius, float lo, float hi)
    {
        // All three values form the key, since pixels can share the whole radius and still fade
        // differently at the rim. Exact comparison is enough, as a near miss just rebuilds the
        // plan.
        if (radius == R && lo == r2min && hi == r2max)
            return;
        R = radius;
        r2min = lo;
        r2max = hi;
        rims.clear();
        rows.clear();
        total = 0;
        VxDepthDefocus::planDisk(
            R, lo, hi,
            [&](int dx, int v, float w) {
                rims.push_back({dx, v, w});
                total += 2.0 * w;
            },
            [&](int v, float w) {
                // The middle pixel of a row is stored as a rim with dx 0 and counted once; the
                // loops in RenderTile test for dx 0 so as not to add it twice.
                rims.push_back({0, v, w});
                total += w;
            },
            [&](int v, int h) {
                rows.push_back({v, h});
                total += 2 * h + 1;
            });
        if (total == 0)
            total = 1;
    }
};

thread_local DiskPlan tDiskPlan;

// The distance outside the sharp range, times aperture, over depth: with edges 100 and 200 and
// aperture 20, depth 400 gives 200 * 20 / 400 = 10, and depth 150 gives 0. Depth is a divisor, so
// Radius raises it to 1 before applying the far limit.
float circleRadius(const VxDofInfo&, float depth, const NBVec4f& focus, float cap)
{
    float r = std::max(0.0f, focus.x - depth);
    r = std::max(r, depth - focus.y) * focus.z / depth;
    return std::min(r, cap);
}

// Floor keeps the result from going negative left of the centre, as apertureSpan needs: frac(-6.3)
// is 0.7, where truncation would give -0.3.
float frac(float v) { return v - std::floor(v); }

} // namespace

VxDepthDefocus::VxDepthDefocus() : NBGeneratedNode(1, 9, 0, 0, 0) { SampleAt(0, 9, true); }

VxDepthDefocus::~VxDepthDefocus() = default;

NBRef<VxDepthDefocus> VxDepthDefocus::buildGraph(const NBRef<NBNode>& input, const VxDofInfo& info,
                                                 const KWMatrix44Tmpl<double>& screenToEye)
{
    NBRef<VxDepthDefocus> n = NBMakeRef<VxDepthDefocus>();
    n->SetInput(0, input);
    n->SetParams(info);
    n->SetScreenToEyeTransform(screenToEye);
    return n;
}

// Puts slot 1 back to wide limits, so an earlier GetDOD result is lost until GetDOD runs again.
// Slots 6 to 8 are rewritten from the members, so the shape setters may be called before or after
// this.
void VxDepthDefocus::SetParams(const VxDofInfo& info)
{
    _info = info;
    SetParameter(0, info.focalDistanceNear, info.focalDistanceFar, info.aperture, info.farPlane);
    SetParameter(1, 10000.0f, 128.0f, 0.0f, 0.0f);
    SetParameter(6, _aspect[0], _aspect[1], 0.0f, 0.0f);
    SetParameter(7, static_cast<float>(kTwoPi) / static_cast<float>(_sides), 0.0f, 0.0f, 0.0f);
    SetParameter(8, _angle, 0.0f, 0.0f, 0.0f);
}

// The double matrix serves calcExtent and calcMaxRadius, while its float columns in slots 2 to 5
// serve Radius. Changing one without the other would make the requested region and the blur
// disagree.
void VxDepthDefocus::SetScreenToEyeTransform(const KWMatrix44Tmpl<double>& m)
{
    _screenToEye = m;
    for (int k = 0; k < 4; ++k)
        SetParameter(2 + k, static_cast<float>(m[0][k]), static_cast<float>(m[1][k]), static_cast<float>(m[2][k]),
                     static_cast<float>(m[3][k]));
}

void VxDepthDefocus::SetAspectRatio(float x, float y)
{
    _aspect[0] = x;
    _aspect[1] = y;
    SetParameter(6, x, y, 0.0f, 0.0f);
}

void VxDepthDefocus::SetAngleOffset(float radians)
{
    _angle = radians;
    SetParameter(8, radians, 0.0f, 0.0f, 0.0f);
}

void VxDepthDefocus::SetNumberOfSides(int sides)
{
    _sides = sides;
    SetParameter(7, static_cast<float>(kTwoPi) / static_cast<float>(sides), 0.0f, 0.0f, 0.0f);
}

const char* VxDepthDefocus::ProgramName() const
{
    const bool direct = _info.directFetch;
    if (!_ignoreDepth) {
        if (_info.depthMode == 1)
            return direct ? "VxDepthDefocusZ" : "VxDepthDefocusZBilinear";
        if (_info.depthMode == 0)
            return direct ? "VxDepthDefocusDistance" : "VxDepthDefocusDistanceBilinear";
        return "VxDepthDefocusDistance";
    }
    if (_sides >= 20)
        return direct ? "VxDepthDefocusStatic" : "VxDepthDefocusStaticBilinear";
    return direct ? "VxDepthDefocusPolygon" : "VxDepthDefocusPolygonBilinear";
}

const char* VxDepthDefocus::GetGLSLText() const
{
    // Looked up once, on the first call, and kept for the process. The order must match the names
    // below, since the index found there picks the text.
    static const char* const texts[8] = {
        vxNodeProgramGLSL("VxDepthDefocusDistance"), vxNodeProgramGLSL("VxDepthDefocusDistanceBilinear"),
        vxNodeProgramGLSL("VxDepthDefocusZ"),        vxNodeProgramGLSL("VxDepthDefocusZBilinear"),
        vxNodeProgramGLSL("VxDepthDefocusStatic"),   vxNodeProgramGLSL("VxDepthDefocusStaticBilinear"),
        vxNodeProgramGLSL("VxDepthDefocusPolygon"),  vxNodeProgramGLSL("VxDepthDefocusPolygonBilinear"),
    };
    static const char* const names[8] = {"VxDepthDefocusDistance", "VxDepthDefocusDistanceBilinear",
                                         "VxDepthDefocusZ",        "VxDepthDefocusZBilinear",
                                         "VxDepthDefocusStatic",   "VxDepthDefocusStaticBilinear",
                                         "VxDepthDefocusPolygon",  "VxDepthDefocusPolygonBilinear"};
    const std::string_view want = ProgramName();
    for (int i = 0; i < 8; ++i)
        if (want == names[i])
            return texts[i];
    return texts[0];
}

int VxDepthDefocus::BindTexture(NBHandler* handler, int unit)
{
    const int status = NBGeneratedNode::BindTexture(handler, unit);
    if (status == 0)
        handler->SetFilter(1, 1);
    return status;
}

NBRect VxDepthDefocus::GetDOD(NBRenderer*, int input, NBRect rect)
{
    if (input != 0)
        return NBRectNull();
    float extent[4] = {ProgramSlot(1).x, ProgramSlot(1).x, 0.0f, 0.0f};
    if (!NBRectIsNull(rect) && !NBRectIsUnbounded(rect))
        _info.calcExtent(rect, _screenToEye, extent);
    // The extra pixel leaves room for the rim: a largest radius of 7.2 is stored in slot 1 as 8.2
    // and grows the rectangle by 9.
    const float radius = (_ignoreDepth ? _staticRadius : extent[3]) + 1.0f;
    SetParameter(1, extent[1], radius, 0.0f, 0.0f);
    // Grown by the extent's radius, to the next whole pixel.
    const int g = static_cast<int>(std::ceil(radius));
    return NBRectGrow(rect, NBRectMake4i(-g, -g, g, g));
}

NBRect VxDepthDefocus::GetROI(NBRenderer*, int input, NBRect rect)
{
    if (input != 0)
        return NBRectNull();
    // Measured over the requested rectangle alone, so with a largest radius of 0 the region grows
    // by just one pixel per side. Slot 1 is left as it was.
    const float a = _ignoreDepth ? _staticRadius : _info.calcMaxRadius(rect, _screenToEye);
    const int g = static_cast<int>(std::ceil(a + 1.0f));
    return NBRectGrow(rect, NBRectMake4i(-g, -g, g, g));
}

float VxDepthDefocus::Radius(float x, float y) const
{
    const NBVec4f e = VxNbDepthMath::transform(&ProgramSlot(2), NBVec4f{x, y, 0.0f, 1.0f});
    const NBVec4f& extent = ProgramSlot(1);
    // The programs measure |z| in depth mode 1; so does this path.
    float depth = extent.x;
    // A point whose w is 0 or negative is not divided through; it keeps the largest depth.
    if (e.w > 0.0f)
        depth = _info.depthMode == 1 ? std::fabs(e.z / e.w) : VxNbDepthMath::sphericalDistance(e);
    depth = std::min(std::max(depth, 1.0f), extent.x);
    return circleRadius(_info, depth, ProgramSlot(0), extent.y);
}

std::vector<VxDepthDefocus::LineSegment> VxDepthDefocus::apertureEdges(int R, int sides, float angle, float ax,
                                                                       float ay)
{
    std::vector<LineSegment> edges;
    if (sides < 2)
        return edges;
    std::vector<float> px(static_cast<std::size_t>(sides)), py(static_cast<std::size_t>(sides));
    for (int i = 0; i < sides; ++i) {
        const double a = angle + i * kTwoPi / sides;
        px[std::size_t(i)] = static_cast<float>(R * ax * std::cos(a));
        py[std::size_t(i)] = static_cast<float>(R * ay * std::sin(a));
    }
    edges.reserve(static_cast<std::size_t>(sides));
    for (int i = 1; i < sides; ++i)
        edges.push_back({px[std::size_t(i - 1)], py[std::size_t(i - 1)], px[std::size_t(i)], py[std::size_t(i)]});
    edges.push_back({px[std::size_t(sides - 1)], py[std::size_t(sides - 1)], px[0], py[0]});
    return edges;
}

VxDepthDefocus::ApertureSpan VxDepthDefocus::apertureSpan(const std::vector<LineSegment>& edges, int dy)
{
    float xs[2] = {0, 0};
    int found = 0;
    float firstX0 = 0;
    const float row = static_cast<float>(dy);
    for (const LineSegment& e : edges) {
        if (found >= 2)
            break;
        const float ddy = e.y1 - e.y0;
        if (std::fabs(ddy) > 1e-6f) {
            const float t = (row - e.y0) / ddy;
            // The range is half open, so a corner shared by two sloping edges counts for the edge
            // that starts there and is not found twice.
            if (t >= 0.0f && t < 1.0f) {
                if (found == 0)
                    firstX0 = e.x0;
                xs[found++] = e.x0 + t * (e.x1 - e.x0);
            }
        } else if (row >= std::min(e.y0, e.y1) && row <= std::max(e.y0, e.y1)) {
            // Overwrites a crossing found earlier and ends the walk through found = 2. Nearly
            // level edges come here, which keeps a tiny ddy out of the division above.
            xs[0] = e.x0;
            xs[1] = e.x1;
            found = 2;
        }
    }
    ApertureSpan s;
    if (found == 0)
        return s;
    if (found == 1)
        xs[0] = xs[1] = firstX0;
    const float xl = std::min(xs[0], xs[1]), xr = std::max(xs[0], xs[1]);
    s.empty = false;
    // Crossings at -5.3 and 5.3 give left = -6 and right = 5, each weighted 0.3, around the ten
    // whole pixels -5 to 4. Together that is 10.6, the distance between the crossings.
    s.left = static_cast<int>(std::trunc(xl)) - 1;
    s.right = static_cast<int>(std::trunc(xr));
    s.leftWeight = 1.0f - frac(xl - 1.0f);
    s.rightWeight = frac(xr);
    return s;
}

int VxDepthDefocus::RenderTile(NBTile* tile)
{
    const NBRect r = tile->rect;
    if (r.y0 >= r.y1 || r.x0 >= r.x1)
        return 0;
    const NBRect held = tile->numInputs > 0 ? tile->inputRect[0] : NBRectNull();
    const int margin = std::max(0, std::min({r.x0 - held.x0, r.y0 - held.y0, held.x1 - r.x1, held.y1 - r.y1}));
    auto pixel = [&](int i, int j) { return tile->InputPixel(0, i, j); };

    if (_ignoreDepth) {
        // The aperture polygon, one span of whole pixels and two fractional
        // rims per row.
        const int R = std::min(std::max(1, static_cast<int>(std::floor(_staticRadius))), std::max(margin - 1, 1));
        std::vector<ApertureSpan> spans(static_cast<std::size_t>(2 * R));
        if (_sides >= 3) {
            const std::vector<LineSegment> edges = apertureEdges(R, _sides, _angle, _aspect[0], _aspect[1]);
            for (int dy = -R; dy < R; ++dy)
                spans[std::size_t(dy + R)] = apertureSpan(edges, dy);
        }
        SummedArea& sat = tSummedArea;
        sat.build(*tile, NBRectGrow(r, NBRectMake4i(-R - 1, -R - 1, R + 1, R + 1)));
        for (int y = r.y0; y < r.y1; ++y) {
            NBVec4f* out = tile->OutputRow(y);
            for (int x = r.x0; x < r.x1; ++x) {
                double sum[4] = {0, 0, 0, 0};
                double weight = 0;
                for (int dy = -R; dy < R; ++dy) {
                    const ApertureSpan& s = spans[std::size_t(dy + R)];
                    // A row whose ends pass these limits, as an aspect above 1 can cause, is left
                    // out whole, from both sum and weight, so that the reads stay within R + 1
                    // columns.
                    if (s.empty || s.left < -1 - R || s.left > R || s.right < -R || s.right > R)
                        continue;
                    double row[4];
                    sat.rowSum(y + dy, x + s.left + 1, x + s.right - 1, row);
                    const NBVec4f l = pixel(x + s.left, y + dy);
                    const NBVec4f rr = pixel(x + s.right, y + dy);
                    sum[0] += row[0] + s.leftWeight * l.x + s.rightWeight * rr.x;
                    sum[1] += row[1] + s.leftWeight * l.y + s.rightWeight * rr.y;
                    sum[2] += row[2] + s.leftWeight * l.z + s.rightWeight * rr.z;
                    sum[3] += row[3] + s.leftWeight * l.w + s.rightWeight * rr.w;
                    // Must count exactly what was summed, or flat areas would change brightness.
                    // right is at least left + 1, so the number of whole pixels cannot be
                    // negative.
                    weight += (s.right - s.left - 1) + s.leftWeight + s.rightWeight;
                }
                // Fewer than three sides make no polygon: the pixel itself.
                if (weight <= 0.0) {
                    out[x - r.x0] = pixel(x, y);
                    continue;
                }
                out[x - r.x0] = NBVec4f{static_cast<float>(sum[0] / weight), static_cast<float>(sum[1] / weight),
                                        static_cast<float>(sum[2] / weight), static_cast<float>(sum[3] / weight)};
            }
        }
        return 0;
    }

    // Depth-driven disks. Every radius this tile can need: the extent's cap
    // plus the rim, limited to the margin the input holds.
    const int H = std::max(1, std::min(margin, static_cast<int>(std::ceil(ProgramSlot(1).y + 0.5f))));
    SummedArea& sat = tSummedArea;
    sat.build(*tile, NBRectGrow(r, NBRectMake4i(-H, -H, H, H)));
    DiskPlan& plan = tDiskPlan;
    // Every read below lies within H of the tile, inside the rows held.
    const NBVec4f* in = tile->input[0];
    const long stride = tile->inputStride[0];
    const int satRow = sat.width * 4;
    for (int y = r.y0; y < r.y1; ++y) {
        NBVec4f* out = tile->OutputRow(y);
        for (int x = r.x0; x < r.x1; ++x) {
            const float rho = Radius(x + 0.5f, y + 0.5f);
            // A pixel in focus has rho = 0, R = 1 and a fade from 0 to 0.25, so its neighbours
            // weigh 0 and it comes out unchanged. With rho = 4.2, R is 5 and the fade runs from
            // 13.69 to 22.09: the pixel at offset (4, 1), squared distance 17, weighs about 0.61.
            const int R = std::min(std::max(1, static_cast<int>(std::ceil(rho + 0.5f))), H);
            const float lo = std::max(0.0f, rho - 0.5f);
            const float hi = rho + 0.5f;
            plan.make(R, lo * lo, hi * hi);
            // input[0] is indexed from the tile's own corner, not from that of the held rectangle,
            // so negative offsets reach into the border.
            const NBVec4f* centre = in + static_cast<long>(y - r.y0) * stride + (x - r.x0);
            float fs[4] = {0, 0, 0, 0};
#ifdef VX_DEFOCUS_SSE
            __m128 acc = _mm_setzero_ps();
            for (const DiskPlan::Rim& k : plan.rims) {
                const NBVec4f* row = centre + k.v * stride;
                const __m128 a = _mm_loadu_ps(&row[-k.dx].x);
                const __m128 b = k.dx == 0 ? _mm_setzero_ps() : _mm_loadu_ps(&row[k.dx].x);
                acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(k.w), _mm_add_ps(a, b)));
            }
            _mm_storeu_ps(fs, acc);
#else
            for (const DiskPlan::Rim& k : plan.rims) {
                const NBVec4f* row = centre + k.v * stride;
                const NBVec4f& a = row[-k.dx];
                const NBVec4f b = k.dx == 0 ? NBVec4f{} : row[k.dx];
                fs[0] += k.w * (a.x + b.x);
                fs[1] += k.w * (a.y + b.y);
                fs[2] += k.w * (a.z + b.z);
                fs[3] += k.w * (a.w + b.w);
            }
#endif
            double sum[4] = {fs[0], fs[1], fs[2], fs[3]};
            const int cx = x - sat.area.x0;
            for (const DiskPlan::Row& k : plan.rows) {
                const int j = y + k.v - sat.area.y0;
                // Unlike rowSum, nothing is clipped here: the span must lie inside the table,
                // which holds because h and |v| do not exceed R, and R does not exceed H. top sums
                // the rows before this one, and bottom includes it.
                const double* top = &sat.v[static_cast<std::size_t>(j) * satRow];
                const double* bottom = top + satRow;
                // With cx = 10 and h = 2 these are table columns 8 and 13, which enclose five
                // pixels, matching the 2 * h + 1 that the plan added to its total.
                const int a = 4 * (cx - k.h), b = 4 * (cx + k.h + 1);
#ifdef VX_DEFOCUS_SSE
                for (int c = 0; c < 4; c += 2) {
                    const __m128d v = _mm_add_pd(_mm_sub_pd(_mm_loadu_pd(bottom + b + c), _mm_loadu_pd(bottom + a + c)),
                                                 _mm_sub_pd(_mm_loadu_pd(top + a + c), _mm_loadu_pd(top + b + c)));
                    _mm_storeu_pd(sum + c, _mm_add_pd(_mm_loadu_pd(sum + c), v));
                }
#else
                for (int c = 0; c < 4; ++c)
                    sum[c] += bottom[b + c] - bottom[a + c] - top[b + c] + top[a + c];
#endif
            }
            const double t = plan.total;
            out[x - r.x0] = NBVec4f{static_cast<float>(sum[0] / t), static_cast<float>(sum[1] / t),
                                    static_cast<float>(sum[2] / t), static_cast<float>(sum[3] / t)};
        }
    }
    return 0;
}
