/*
 * Carries out GL selection picking on the CPU. While a recorder lives, a dispatch table of its own
 * stands in for GL: it keeps the matrix stacks, gathers vertices, clips each primitive against the
 * view volume and notes the depths of what remains. A change of the name stack or of the render
 * mode turns the noted hit into a record in the caller's buffer, laid out as GL does it. The
 * table's functions capture nothing and find their recorder through a thread-local pointer, which
 * must be set before they run.
 */
#include <handlewick/HKCPUPickRecorder.h>

#include <rasterine/GL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>
#include <rasterine/GLConstants.h>

namespace {

using Mat = std::array<double, 16>; // column-major, as GL keeps it
using Vec4 = std::array<double, 4>;

Mat identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// The product a times b, which applies b to a vector first. The element at a row and column c sits
// at 4 * c + row.
Mat multiply(const Mat& a, const Mat& b)
{
    Mat r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k)
                s += a[4 * k + row] * b[4 * c + k];
            r[4 * c + row] = s;
        }
    return r;
}

Vec4 transform(const Mat& m, const Vec4& v)
{
    Vec4 r{};
    for (int row = 0; row < 4; ++row)
        r[row] = m[row] * v[0] + m[4 + row] * v[1] + m[8 + row] * v[2] + m[12 + row] * v[3];
    return r;
}

constexpr unsigned kModelview = Rasterine::GLenums::kModelview;
constexpr unsigned kProjection = Rasterine::GLenums::kProjection;
constexpr unsigned kRender = Rasterine::GLenums::kRender;
constexpr unsigned kSelect = Rasterine::GLenums::kSelect;
constexpr unsigned kRenderMode = Rasterine::GLenums::kRenderMode;
constexpr unsigned kViewport = Rasterine::GLenums::kViewport;
constexpr unsigned kMatrixMode = Rasterine::GLenums::kMatrixMode;
constexpr unsigned kModelviewMatrix = Rasterine::GLenums::kModelviewMatrix;
constexpr unsigned kProjectionMatrix = Rasterine::GLenums::kProjectionMatrix;
constexpr unsigned kFloat = Rasterine::GLenums::kFloat;
constexpr unsigned kDouble = Rasterine::GLenums::kDouble;

// Lets one macro write the empty functions for void and value-returning entries alike.
template <class R>
R zero()
{
    if constexpr (std::is_void_v<R>)
        return;
    else
        return R{};
}

} // namespace

// The GL state that one recorder imitates. The recorder owns it; the dispatch functions reach it
// through S().
struct HKCPUPickRecorder::State {
    int viewport[4] = {0, 0, 0, 0};
    unsigned matrixMode = kModelview;
    // Each stack starts with one matrix and popMatrix leaves the last, so back() is valid at any
    // time.
    std::vector<Mat> modelview{identity()};
    std::vector<Mat> projection{identity()};
    // Takes the calls made under any other matrix mode, so that they don't disturb the two stacks
    // used for picking.
    std::vector<Mat> other{identity()};
    unsigned renderMode = kRender;
    // The caller's memory, borrowed through selectBuffer: it has to stay valid until the selection
    // pass ends. bufferSize and used count 32-bit words, not bytes or records.
    std::uint32_t* buffer = nullptr;
    int bufferSize = 0;
    int used = 0;
    int records = 0;
    bool overflow = false;
    std::vector<unsigned> names;
    bool hitFlag = false;
    // Starts as an inverted range so that the first hit sets both ends.
    double zMin = 1.0, zMax = 0.0;
    // The primitive being drawn.
    bool inPrimitive = false;
    unsigned mode = 0;
    std::vector<Vec4> vertices;
    // Client vertex array.
    int arraySize = 0;
    unsigned arrayType = 0;
    int arrayStride = 0;
    const void* arrayPointer = nullptr;
    // Kept only to answer queries. Clipping treats lines as having no width, so a thick line isn't
    // easier to hit.
    float lineWidth = 1.0f;

    std::vector<Mat>& stack()
    {
        if (matrixMode == kModelview)
            return modelview;
        if (matrixMode == kProjection)
            return projection;
        return other;
    }
    Mat& top() { return stack().back(); }

    void writeRecord()
    {
        // Runs before each change of names, so a hit is filed under the names in force when it was
        // drawn. Several primitives under the same names share one record.
        if (!hitFlag)
            return;
        // A record is the name count, the nearest and the farthest depth, then the names from the
        // bottom of the stack up: five words for two names. One that doesn't fit is left out whole
        // and raises overflow.
        const int need = 3 + static_cast<int>(names.size());
        if (used + need > bufferSize) {
            overflow = true;
        } else if (buffer) {
            auto depth = [](double z) {
                const double c = std::clamp(z, 0.0, 1.0);
                // Spreads 0 to 1 over the full unsigned 32-bit range: 0.5 becomes 2147483648.
                return static_cast<std::uint32_t>(std::llround(c * 4294967295.0));
            };
            buffer[used] = static_cast<std::uint32_t>(names.size());
            buffer[used + 1] = depth(zMin);
            buffer[used + 2] = depth(zMax);
            for (std::size_t i = 0; i < names.size(); ++i)
                buffer[used + 3 + i] = names[i];
            used += need;
            ++records;
        }
        // The hit is spent even when it didn't fit, or it would leak into the next names.
        hitFlag = false;
        zMin = 1.0;
        zMax = 0.0;
    }

    void hit(double windowZ)
    {
        hitFlag = true;
        zMin = std::min(zMin, windowZ);
        zMax = std::max(zMax, windowZ);
    }

    Vec4 toClip(const Vec4& v) const { return transform(multiply(projection.back(), modelview.back()), v); }

    // Clips a convex polygon (clip coordinates) against -w <= x, y, z <= w;
    // records a hit with the depths of what is left.
    void clipPolygon(std::vector<Vec4> poly)
    {
        for (int plane = 0; plane < 6 && !poly.empty(); ++plane) {
            // Each axis gets two planes, first w + p >= 0, then w - p >= 0. Plane 3 is thus the
            // upper y limit. The output for one plane is the input for the next.
            const int axis = plane / 2;
            const double sign = (plane % 2 == 0) ? 1.0 : -1.0;
            auto dist = [&](const Vec4& p) { return p[3] + sign * p[axis]; };
            std::vector<Vec4> out;
            const std::size_t n = poly.size();
            for (std::size_t i = 0; i < n; ++i) {
                const Vec4& a = poly[i];
                const Vec4& b = poly[(i + 1) % n];
                const double da = dist(a), db = dist(b);
                if (da >= 0)
                    out.push_back(a);
                // The edge crosses the plane, so a new corner goes in at the crossing. Distances 1
                // and -3 give t = 0.25. As the signs differ, the divisor can't be 0.
                if ((da >= 0) != (db >= 0) && n > 1) {
                    const double t = da / (da - db);
                    Vec4 p{};
                    for (int k = 0; k < 4; ++k)
                        p[k] = a[k] + t * (b[k] - a[k]);
                    out.push_back(p);
                }
            }
            poly = std::move(out);
        }
        if (poly.empty())
            return;
        // The corners are enough, since depth over a flat polygon has its extremes there. z / w
        // from -1 to 1 maps to a window depth from 0 to 1.
        for (const Vec4& p : poly)
            if (p[3] != 0.0)
                hit((p[2] / p[3] + 1.0) * 0.5);
    }

    void clipLine(const Vec4& a, const Vec4& b)
    {
        // The part of the line still inside, as fractions from a to b; each plane can only narrow
        // it.
        double t0 = 0.0, t1 = 1.0;
        for (int plane = 0; plane < 6; ++plane) {
            const int axis = plane / 2;
            const double sign = (plane % 2 == 0) ? 1.0 : -1.0;
            const double da = a[3] + sign * a[axis];
            const double db = b[3] + sign * b[axis];
            // Both ends lie beyond the same plane, so nothing of the line can be inside.
            if (da < 0 && db < 0)
                return;
            // An end outside moves to the crossing: da -1 and db 3 give 0.25, so the line now
            // starts a quarter of the way along.
            if (da < 0)
                t0 = std::max(t0, da / (da - db));
            else if (db < 0)
                t1 = std::min(t1, da / (da - db));
        }
        // The line enters one plane after leaving another: it passes a corner of the volume
        // without touching it.
        if (t0 > t1)
            return;
        for (double t : {t0, t1}) {
            Vec4 p{};
            for (int k = 0; k < 4; ++k)
                p[k] = a[k] + t * (b[k] - a[k]);
            if (p[3] != 0.0)
                hit((p[2] / p[3] + 1.0) * 0.5);
        }
    }

    void clipPoint(const Vec4& p)
    {
        // Points exactly on a limit count as inside, as they do for polygons and lines.
        for (int axis = 0; axis < 3; ++axis)
            if (p[axis] < -p[3] || p[axis] > p[3])
                return;
        if (p[3] != 0.0)
            hit((p[2] / p[3] + 1.0) * 0.5);
    }

    void finishPrimitive(unsigned primitive, const std::vector<Vec4>& objectVertices)
    {
        // In other render modes a primitive has no effect at all, so drawing code can run
        // unchanged.
        if (renderMode != kSelect)
            return;
        std::vector<Vec4> v;
        v.reserve(objectVertices.size());
        const Mat pm = multiply(projection.back(), modelview.back());
        for (const Vec4& o : objectVertices)
            v.push_back(transform(pm, o));
        const std::size_t n = v.size();
        // The cases are GL's primitive modes. Vertices left over after the last complete primitive
        // are ignored, and bounds are written as i + k < n because n is unsigned and a subtraction
        // could wrap.
        switch (primitive) {
        case 0: // points
            for (const Vec4& p : v)
                clipPoint(p);
            break;
        case 1: // lines
            for (std::size_t i = 0; i + 1 < n; i += 2)
                clipLine(v[i], v[i + 1]);
            break;
        case 2: // line loop
        case 3: // line strip
            for (std::size_t i = 0; i + 1 < n; ++i)
                clipLine(v[i], v[i + 1]);
            // With two vertices the closing line would only repeat the first.
            if (primitive == 2 && n > 2)
                clipLine(v[n - 1], v[0]);
            else if (n == 1)
                break;
            break;
        case 4: // triangles
            for (std::size_t i = 0; i + 2 < n; i += 3)
                clipPolygon({v[i], v[i + 1], v[i + 2]});
            break;
        // The winding alternates along a strip, but clipping doesn't depend on it, so no triangle
        // needs turning.
        case 5: // triangle strip
            for (std::size_t i = 0; i + 2 < n; ++i)
                clipPolygon({v[i], v[i + 1], v[i + 2]});
            break;
        case 6: // triangle fan
            for (std::size_t i = 1; i + 1 < n; ++i)
                clipPolygon({v[0], v[i], v[i + 1]});
            break;
        case 7: // quads
            for (std::size_t i = 0; i + 3 < n; i += 4)
                clipPolygon({v[i], v[i + 1], v[i + 2], v[i + 3]});
            break;
        // Strip vertices zigzag between the two sides. Swapping the last two walks round the
        // outline; in strip order the quad would cross itself and clip wrongly.
        case 8: // quad strip
            for (std::size_t i = 0; i + 3 < n; i += 2)
                clipPolygon({v[i], v[i + 1], v[i + 3], v[i + 2]});
            break;
        case 9: // polygon
            if (n >= 3)
                clipPolygon(v);
            break;
        default: break;
        }
    }
};

namespace {

// The recorder in force on this thread, or null. S() dereferences it unchecked, so the dispatch
// functions may only run while one is set.
thread_local HKCPUPickRecorder::State* tState = nullptr;

HKCPUPickRecorder::State& S() { return *tState; }

void vertex(double x, double y, double z, double w)
{
    if (S().inPrimitive)
        S().vertices.push_back({x, y, z, w});
}

void setMatrixTop(const Mat& m) { S().top() = m; }
// Multiplies on the right, as GL does: the latest transform is the first to reach a vertex.
void multTop(const Mat& m) { S().top() = multiply(S().top(), m); }

Mat fromPointer(const double* m)
{
    Mat r{};
    for (int i = 0; i < 16; ++i)
        r[i] = m[i];
    return r;
}

void writeMatrix(const Mat& m, double* out)
{
    for (int i = 0; i < 16; ++i)
        out[i] = m[i];
}

Rasterine::GL::Dispatch makeDispatch()
{
    Rasterine::GL::Dispatch d{};
#define HK_NOOP(result, member, function, parameters, arguments)                                                 \
    d.member = [] parameters -> result { return zero<result>(); };
    // Gives every entry an empty body first, so that calls of no interest to picking are harmless.
    // It has to precede the assignments below, or it would wipe them out.
    RASTERINE_GL_ENTRIES(HK_NOOP)
#undef HK_NOOP

    d.getIntegerv = [](unsigned p, int* v) {
        switch (p) {
        case kRenderMode: v[0] = static_cast<int>(S().renderMode); break;
        case kMatrixMode: v[0] = static_cast<int>(S().matrixMode); break;
        case kViewport:
            for (int i = 0; i < 4; ++i)
                v[i] = S().viewport[i];
            break;
        // Other queries write a single 0, so the caller's remaining elements keep their old
        // values.
        default: v[0] = 0; break;
        }
    };
    d.getDoublev = [](unsigned p, double* v) {
        if (p == kModelviewMatrix)
            writeMatrix(S().modelview.back(), v);
        else if (p == kProjectionMatrix)
            writeMatrix(S().projection.back(), v);
        else if (p == 0x0B21) // GL_LINE_WIDTH
            v[0] = S().lineWidth;
        else
            v[0] = 0.0;
    };
    d.getFloatv = [](unsigned p, float* v) {
        double m[16] = {0};
        if (p == kModelviewMatrix || p == kProjectionMatrix) {
            writeMatrix(p == kModelviewMatrix ? S().modelview.back() : S().projection.back(), m);
            for (int i = 0; i < 16; ++i)
                v[i] = static_cast<float>(m[i]);
        } else if (p == 0x0B21) {
            v[0] = S().lineWidth;
        } else {
            v[0] = 0.0f;
        }
    };
    d.lineWidth = [](float w) { S().lineWidth = w; };
    d.matrixMode = [](unsigned m) { S().matrixMode = m; };
    d.loadIdentity = [] { setMatrixTop(identity()); };
    d.loadMatrixd = [](const double* m) { setMatrixTop(fromPointer(m)); };
    d.multMatrixd = [](const double* m) { multTop(fromPointer(m)); };
    // Copies the top matrix; push_back copes with a reference into its own vector even when it has
    // to grow.
    d.pushMatrix = [] { S().stack().push_back(S().top()); };
    d.popMatrix = [] {
        // A surplus pop is ignored, which keeps the stack from ever being empty.
        if (S().stack().size() > 1)
            S().stack().pop_back();
    };
    d.ortho = [](double l, double r, double b, double t, double n, double f) {
        // Maps the box to -1 to 1 on each axis. For l 0 and r 200, m[0] is 0.01 and m[12] is -1,
        // so x 200 lands on 1. Opposite limits must differ, as their differences are divisors.
        Mat m = identity();
        m[0] = 2.0 / (r - l);
        m[5] = 2.0 / (t - b);
        m[10] = -2.0 / (f - n);
        m[12] = -(r + l) / (r - l);
        m[13] = -(t + b) / (t - b);
        m[14] = -(f + n) / (f - n);
        multTop(m);
    };
    d.translated = [](double x, double y, double z) {
        Mat m = identity();
        m[12] = x;
        m[13] = y;
        m[14] = z;
        multTop(m);
    };
    d.scaled = [](double x, double y, double z) {
        Mat m = identity();
        m[0] = x;
        m[5] = y;
        m[10] = z;
        multTop(m);
    };
    d.rotated = [](double angle, double x, double y, double z) {
        const double len = std::sqrt(x * x + y * y + z * z);
        // A zero axis has no direction to normalise, so the matrix stays as it is.
        if (len == 0.0)
            return;
        x /= len;
        y /= len;
        z /= len;
        const double a = angle * 3.14159265358979323846 / 180.0;
        const double c = std::cos(a), s = std::sin(a), t = 1.0 - c;
        Mat m = identity();
        // The axis-angle rotation, stored by columns. For 90 degrees about z, c is 0 and s is 1,
        // so m[0] is 0 and m[1] is 1: the x axis turns to y.
        m[0] = t * x * x + c;
        m[1] = t * x * y + s * z;
        m[2] = t * x * z - s * y;
        m[4] = t * x * y - s * z;
        m[5] = t * y * y + c;
        m[6] = t * y * z + s * x;
        m[8] = t * x * z + s * y;
        m[9] = t * y * z - s * x;
        m[10] = t * z * z + c;
        multTop(m);
    };
    d.begin = [](unsigned mode) {
        S().inPrimitive = true;
        S().mode = mode;
        S().vertices.clear();
    };
    d.end = [] {
        if (!S().inPrimitive)
            return;
        S().inPrimitive = false;
        // The vertices meet the matrices only here, so the ones current at end apply to the whole
        // primitive.
        S().finishPrimitive(S().mode, S().vertices);
        S().vertices.clear();
    };
    d.vertex2f = [](float x, float y) { vertex(x, y, 0, 1); };
    d.vertex3f = [](float x, float y, float z) { vertex(x, y, z, 1); };
    d.vertex4f = [](float x, float y, float z, float w) { vertex(x, y, z, w); };
    d.vertex2d = [](double x, double y) { vertex(x, y, 0, 1); };
    d.vertex3d = [](double x, double y, double z) { vertex(x, y, z, 1); };
    d.vertex4d = [](double x, double y, double z, double w) { vertex(x, y, z, w); };
    // Only the address is kept. The array is read at drawArrays and must still be valid then.
    d.vertexPointer = [](int size, unsigned type, int stride, const void* p) {
        S().arraySize = size;
        S().arrayType = type;
        S().arrayStride = stride;
        S().arrayPointer = p;
    };
    d.drawArrays = [](unsigned mode, int first, int count) {
        const HKCPUPickRecorder::State& s = S();
        if (!s.arrayPointer || s.arraySize < 2 || count <= 0)
            return;
        const int element = s.arrayType == kDouble ? 8 : 4;
        // Stride 0 means tightly packed: two floats per vertex make 8 bytes, two doubles 16.
        const int stride = s.arrayStride ? s.arrayStride : element * s.arraySize;
        std::vector<Vec4> v;
        for (int i = first; i < first + count; ++i) {
            const auto* at = static_cast<const unsigned char*>(s.arrayPointer) + static_cast<std::ptrdiff_t>(i) * stride;
            // Missing components default to z 0 and w 1, so a two-component array lies in the z =
            // 0 plane.
            Vec4 p{0, 0, 0, 1};
            for (int k = 0; k < s.arraySize && k < 4; ++k)
                p[k] = s.arrayType == kDouble ? reinterpret_cast<const double*>(at)[k]
                       : s.arrayType == kFloat ? reinterpret_cast<const float*>(at)[k]
                                               : 0.0;
            v.push_back(p);
        }
        S().finishPrimitive(mode, v);
    };
    d.selectBuffer = [](int size, unsigned* buffer) {
        S().buffer = buffer;
        S().bufferSize = size;
    };
    d.renderMode = [](unsigned mode) -> int {
        HKCPUPickRecorder::State& s = S();
        int result = 0;
        if (s.renderMode == kSelect) {
            // Files the last hit before counting, since no further name change will do it. The
            // mode being left decides the result: the record count, or -1 once any record didn't
            // fit.
            s.writeRecord();
            result = s.overflow ? -1 : s.records;
        }
        s.renderMode = mode;
        // Each pass starts afresh with an empty name stack, even when selection follows selection.
        if (mode == kSelect) {
            s.used = 0;
            s.records = 0;
            s.overflow = false;
            s.hitFlag = false;
            s.names.clear();
        }
        return result;
    };
    d.initNames = [] {
        S().writeRecord();
        S().names.clear();
    };
    d.pushName = [](unsigned name) {
        S().writeRecord();
        S().names.push_back(name);
    };
    d.popName = [] {
        S().writeRecord();
        if (!S().names.empty())
            S().names.pop_back();
    };
    d.loadName = [](unsigned name) {
        S().writeRecord();
        // Replaces the top name only; with an empty stack nothing happens, so a pass has to push a
        // name first.
        if (!S().names.empty())
            S().names.back() = name;
    };
    return d;
}

const Rasterine::GL::Dispatch& cpuDispatch()
{
    // Built once, at first use, and shared by all recorders, which works because the table holds
    // no state of its own.
    static const Rasterine::GL::Dispatch d = makeDispatch();
    return d;
}

} // namespace

struct HKCPUPickOverride {
    Rasterine::GL::DispatchOverride override{cpuDispatch()};
};

HKCPUPickRecorder::HKCPUPickRecorder(int viewportWidth, int viewportHeight)
    : _state(std::make_unique<State>()), _previous(tState)
{
    _state->viewport[2] = viewportWidth;
    _state->viewport[3] = viewportHeight;
    // Set before the override is made, because the new dispatch functions need a state from their
    // first call.
    tState = _state.get();
    _override = std::make_unique<HKCPUPickOverride>();
}

HKCPUPickRecorder::~HKCPUPickRecorder()
{
    // Undoes the constructor in reverse: the table goes while its state is still set. Nested
    // recorders must end in the opposite order to their creation and on the same thread, since
    // each puts back the pointer it found.
    _override.reset();
    tState = _previous;
}

bool HKCPUPickRecorder::activeOnThisThread() { return tState != nullptr; }
