/*
 * Records GL-style drawing calls and rasterises them on the CPU, tile by tile. Vertices are
 * transformed when they are given, and emit stores them with the texture state of that moment, so
 * later state changes leave recorded primitives alone. GetDOD and GetROI work from the stored
 * vertices. RenderTile starts from the background or from transparent, finds the covered pixels on
 * snapped integer triangles, interpolates colour and coordinates, applies texture and fragment,
 * and blends the primitives in the order they were recorded.
 */
#include <nimbrel/nodes/NBGLNode.h>

#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/core/NBTile.h>

#include "NBSampling.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <cstring>

namespace {

void glnIdentity(float* m)
{
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// Column-major m times v (four components).
void glnApply(const float* m, const float* v, float* out)
{
    for (int r = 0; r < 4; ++r)
        out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * v[3];
}

// How much a vertex of clip w weighs in the interpolation.
double glnWeight(float w) { return w != 0.0f && std::isfinite(w) ? 1.0 / std::fabs(static_cast<double>(w)) : 1.0; }

// Twice the signed area of a, b, p. It is positive when the three run clockwise with y downwards:
// (0, 0), (4, 0), (0, 3) gives 12.
double glnEdge(double ax, double ay, double bx, double by, double px, double py)
{
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

// Coverage is decided as GL's rasteriser decides it: vertices snapped to
// 1/256 pixel, a pixel centre inside when strictly inside, and a centre
// exactly on an edge inside when that edge is a left edge or a horizontal
// edge with the triangle below it (in page rows: growing y), so that a
// centre on an edge two triangles share is drawn once.
constexpr double kSnap = 256.0;

// Coordinates are in 1/256 pixel and may reach 1e15, so the products in the area and edge tests
// reach about 4e30, far beyond 64 bits. Integers keep the tests for "exactly on the edge" exact.
struct SnappedTriangle {
    __int128 x[3] = {}, y[3] = {};
    __int128 x0 = 0, y0 = 0, x1 = 0, y1 = 0; ///< bounds
    int sign = 0; ///< orientation: 1 with y growing downwards clockwise, -1 the other way, 0 flat or not finite
};

SnappedTriangle glnSnap(const NBGLNode::Vertex& a, const NBGLNode::Vertex& b, const NBGLNode::Vertex& c)
{
    SnappedTriangle t;
    const NBGLNode::Vertex* v[3] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k) {
        // For example 10.3 pixels is 2636.8 units and snaps to 2637.
        const double x = std::round(static_cast<double>(v[k]->x) * kSnap);
        const double y = std::round(static_cast<double>(v[k]->y) * kSnap);
        // Beyond this nothing lands on a page; such a triangle draws nothing.
        if (!(std::fabs(x) < 1e15 && std::fabs(y) < 1e15))
            return t;
        t.x[k] = static_cast<__int128>(static_cast<long long>(x));
        t.y[k] = static_cast<__int128>(static_cast<long long>(y));
    }
    const __int128 area = (t.x[1] - t.x[0]) * (t.y[2] - t.y[0]) - (t.y[1] - t.y[0]) * (t.x[2] - t.x[0]);
    t.sign = area > 0 ? 1 : area < 0 ? -1 : 0;
    t.x0 = std::min({t.x[0], t.x[1], t.x[2]});
    t.x1 = std::max({t.x[0], t.x[1], t.x[2]});
    t.y0 = std::min({t.y[0], t.y[1], t.y[2]});
    t.y1 = std::max({t.y[0], t.y[1], t.y[2]});
    // Reorders to one orientation so that glnCovers needs a single inside test. `sign` keeps the
    // orientation the caller gave, which the polygon winding count depends on.
    if (t.sign < 0) {
        std::swap(t.x[1], t.x[2]);
        std::swap(t.y[1], t.y[2]);
    }
    return t;
}

bool glnCovers(const SnappedTriangle& t, int px, int py)
{
    if (t.sign == 0)
        return false;
    // Pixel centres in snapped units: pixel 2 has its centre at 640.
    const __int128 cx = static_cast<__int128>(px) * 256 + 128, cy = static_cast<__int128>(py) * 256 + 128;
    if (cx < t.x0 || cx > t.x1 || cy < t.y0 || cy > t.y1)
        return false;
    for (int k = 0; k < 3; ++k) {
        const int n = (k + 1) % 3;
        const __int128 dx = t.x[n] - t.x[k], dy = t.y[n] - t.y[k];
        const __int128 e = dx * (cy - t.y[k]) - dy * (cx - t.x[k]);
        // Two triangles sharing an edge run along it in opposite directions, so this condition
        // holds for one of them. A rectangle from x = 0.5 to 2.5 has centres on both sides; 0.5
        // lies on the left edge and counts, 2.5 does not, which leaves pixels 0 and 1.
        if (e < 0 || (e == 0 && !(dy < 0 || (dy == 0 && dx > 0))))
            return false;
    }
    return true;
}

} // namespace

NBGLNode::NBGLNode() : NBNode(0, 0)
{
    glnIdentity(_modelView);
    glnIdentity(_projection);
    glnIdentity(_texMatrix);
    // Homogeneous default with q = 1, used for a coordinate set that is sent along before it has
    // been given a value.
    for (NBVec4f& set : _curSets)
        set = NBVec4f{0, 0, 0, 1};
}

NBGLNode::~NBGLNode() = default;

// Forgets the primitives recorded so far, as a clear would paint over them, and makes RenderTile
// start transparent even when blending in place.
void NBGLNode::nbglClear()
{
    _clear = true;
    _primitives.clear();
    ClearBits();
}

void NBGLNode::nbglMatrixMode(int mode) { _matrixMode = mode; }

// Expects 16 floats, column by column. A mode other than projection or texture selects the
// model-view matrix. Vertices already recorded were transformed on arrival and do not move, so
// ClearBits is not needed here.
void NBGLNode::nbglLoadMatrixf(const float* m16)
{
    float* m = _matrixMode == kProjection ? _projection : _matrixMode == kTextureMatrix ? _texMatrix : _modelView;
    std::memcpy(m, m16, 16 * sizeof(float));
}

void NBGLNode::nbglLoadIdentity()
{
    glnIdentity(_matrixMode == kProjection ? _projection : _matrixMode == kTextureMatrix ? _texMatrix : _modelView);
}

void NBGLNode::nbglEnable(int cap)
{
    if (cap == kTexture || cap == kTextureRectangle) {
        _textured = true;
        // The target enabled last wins: kTexture after kTextureRectangle goes back to normalised
        // coordinates.
        _rectangle = cap == kTextureRectangle;
    }
}

void NBGLNode::nbglEnableClientState(int array)
{
    if (array == kColorArray)
        _colorArrayOn = true;
}

void NBGLNode::nbglActiveTexture(int) {}

void NBGLNode::nbglTexParameteri(int target, int name, int value)
{
    if (target == kTextureRectangle)
        _rectangle = true;
    // One flag serves both filters, so the last call decides, and every value except kNearest
    // means linear.
    if (name == kMinFilter || name == kMagFilter)
        _linear = value != kNearest;
}

void NBGLNode::nbglVertexArray(int size, const float* data, int count)
{
    // The clamped size is also the stride used for reading `data`, which must hold count times
    // that many floats. The values are copied, so the caller's array need not outlive the call; a
    // negative count stores an empty array.
    _vertexSize = std::clamp(size, 2, 4);
    _vertexArray.assign(data, data + static_cast<std::size_t>(std::max(count, 0)) * _vertexSize);
}

void NBGLNode::nbglTexCoordArray(int size, const float* data, int count)
{
    _texSize = std::clamp(size, 1, 4);
    _texArray.assign(data, data + static_cast<std::size_t>(std::max(count, 0)) * _texSize);
}

void NBGLNode::nbglColorArray(const float* rgba, int count)
{
    _colorArray.assign(rgba, rgba + static_cast<std::size_t>(std::max(count, 0)) * 4);
    _colorArrayOn = true;
}

// Model-view, then projection, then the division by w, giving page pixels directly with no
// viewport step: (20, 10, 0, 2) lands at (10, 5). w is kept because RenderTile needs it for
// perspective and readROI to tell whether the vertex is in front. z and the third texture
// coordinate are dropped.
NBGLNode::Vertex NBGLNode::transformed(const float* xyzw, const float* strq, const NBVec4f& c) const
{
    float m[4], p[4], tex[4];
    glnApply(_modelView, xyzw, m);
    glnApply(_projection, m, p);
    glnApply(_texMatrix, strq, tex);
    Vertex v;
    // With w = 0 the position is left undivided instead of becoming infinite.
    v.x = p[3] != 0.0f ? p[0] / p[3] : p[0];
    v.y = p[3] != 0.0f ? p[1] / p[3] : p[1];
    v.w = p[3];
    v.s = tex[0];
    v.t = tex[1];
    v.q = tex[3];
    v.color = c;
    return v;
}

// i must lie within the vertex array; both draw calls check it. The other arrays may be shorter: a
// vertex past their end gets (0, 0, 0, 1) as its coordinate or the current colour.
NBGLNode::Vertex NBGLNode::arrayVertex(int i) const
{
    const std::size_t k = static_cast<std::size_t>(i);
    const float* p = &_vertexArray[k * _vertexSize];
    const float xyzw[4] = {p[0], p[1], _vertexSize > 2 ? p[2] : 0.0f, _vertexSize > 3 ? p[3] : 1.0f};
    float strq[4] = {0, 0, 0, 1};
    if ((k + 1) * _texSize <= _texArray.size())
        for (int j = 0; j < _texSize; ++j)
            strq[j] = _texArray[k * _texSize + j];
    NBVec4f c = _color;
    if (_colorArrayOn && (k + 1) * 4 <= _colorArray.size())
        c = NBVec4f{_colorArray[4 * k], _colorArray[4 * k + 1], _colorArray[4 * k + 2], _colorArray[4 * k + 3]};
    return transformed(xyzw, strq, c);
}

void NBGLNode::emit(int mode, const std::vector<Vertex>& vertices, int coordSets, const std::vector<NBVec4f>& sets)
{
    if (vertices.size() < 3 && mode != kPoints)
        return;
    Primitive p;
    p.mode = mode;
    p.vertices = vertices;
    // The further sets are accepted when they hold coordSets - 1 entries per vertex, such as 8 for
    // 4 vertices and 3 sets. A unit first used partway through a begin and end pair breaks that
    // count, and the primitive then goes without them.
    if (coordSets > 1 && sets.size() == vertices.size() * static_cast<std::size_t>(coordSets - 1)) {
        p.coordSets = coordSets;
        p.sets = sets;
    }
    p.textured = _textured;
    p.rectangleTexture = _rectangle;
    p.linear = _linear;
    _primitives.push_back(std::move(p));
    ClearBits();
}

void NBGLNode::nbglDrawArrays(int mode, int first, int count)
{
    std::vector<Vertex> vs;
    // Whole vertices in the array; the loop cuts the requested range to them at both ends.
    const int n = static_cast<int>(_vertexArray.size()) / _vertexSize;
    for (int i = std::max(first, 0); i < first + count && i < n; ++i)
        vs.push_back(arrayVertex(i));
    emit(mode, vs);
}

void NBGLNode::nbglDrawElements(int mode, const unsigned* indices, int count)
{
    std::vector<Vertex> vs;
    const int n = static_cast<int>(_vertexArray.size()) / _vertexSize;
    for (int k = 0; k < count; ++k) {
        // An index too large for int turns negative here and is caught by the i < 0 test.
        const int i = static_cast<int>(indices[k]);
        if (i < 0 || i >= n)
            continue; // an index past the arrays draws nothing
        vs.push_back(arrayVertex(i));
    }
    emit(mode, vs);
}

void NBGLNode::nblColor4f(float r, float g, float b, float a) { _color = NBVec4f{r, g, b, a}; }

void NBGLNode::nblBegin(int mode)
{
    _beginMode = mode;
    _immediate.clear();
    _immediateSets.clear();
}

void NBGLNode::nblMultiTexCoord4f(int unit, float s, float t, float r, float q)
{
    // Takes both kTexture0 + k and a plain k.
    const int k = unit >= kTexture0 ? unit - kTexture0 : unit;
    if (k == 0) {
        _curTex[0] = s;
        _curTex[1] = t;
        _curTex[2] = r;
        _curTex[3] = q;
    } else if (k > 0 && k < kMaxCoordSets) {
        _curSets[k] = NBVec4f{s, t, r, q};
        // Counts up to the highest unit seen: using unit 3 alone makes each vertex carry sets 1, 2
        // and 3, the first two with whatever they currently hold. The count does not fall again,
        // so later primitives carry them too.
        _setsUsed = std::max(_setsUsed, k + 1);
    }
}

void NBGLNode::nblVertex2f(float x, float y)
{
    const float xyzw[4] = {x, y, 0.0f, 1.0f};
    // A vertex outside a begin and end pair is ignored.
    if (_beginMode < 0)
        return;
    // Colour and coordinates are captured at this moment, so they must be set before the vertex
    // they belong to.
    _immediate.push_back(transformed(xyzw, _curTex, _color));
    for (int k = 1; k < _setsUsed; ++k)
        _immediateSets.push_back(_curSets[k]);
}

void NBGLNode::nblEnd()
{
    if (_beginMode >= 0)
        emit(_beginMode, _immediate, _setsUsed, _immediateSets);
    // Back to "no primitive open", which makes stray vertices and a second nblEnd do nothing.
    _beginMode = -1;
    _immediate.clear();
    _immediateSets.clear();
}

void NBGLNode::addFragmentShader(NBNode* fragment)
{
    _fragment = fragment;
    // Input 0 is reserved for the texture or background, so a fragment goes to input 1 at the
    // earliest.
    SetInput(std::max(GetNumInputs(), 1), fragment);
}

void NBGLNode::enableXFormConcatenation(NBNode* fragment) { _xformFragment = fragment; }

void NBGLNode::enableInplaceBlending()
{
    _inplace = true;
    ClearBits();
}

void NBGLNode::setBlendMode(int mode)
{
    _blendMode = mode;
    ClearBits();
}

int NBGLNode::setActiveShaderParameter(int index, float x, float y, float z, float w)
{
    return _fragment ? _fragment->SetParameter(index, x, y, z, w) : -1;
}

int NBGLNode::fragmentInput() const
{
    if (!_fragment)
        return -1;
    // Searches from the end, so when the same node is connected twice the later input is used.
    // Input 0 is left out even if it is that node.
    for (int i = GetNumInputs() - 1; i >= 1; --i)
        if (GetInput(i) == _fragment.get())
            return i;
    return -1;
}

NBRect NBGLNode::GetDOD(NBRenderer*, int input, NBRect rect)
{
    if (input == 0) {
        // Inverted start values: with no vertices x0 stays above x1 and the drawn area is null.
        float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
        for (const Primitive& p : _primitives)
            for (const Vertex& v : p.vertices) {
                x0 = std::min(x0, v.x);
                y0 = std::min(y0, v.y);
                x1 = std::max(x1, v.x);
                y1 = std::max(y1, v.y);
            }
        NBRect drawn = NBRectNull();
        if (x0 <= x1 && std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1)) {
            // Clamped before the cast, because converting a float outside the range of int is
            // undefined.
            auto edge = [](float v) { return static_cast<int>(std::clamp<double>(v, -kNBRectLimit, kNBRectLimit)); };
            drawn = NBRectMake4i(edge(std::floor(x0)), edge(std::floor(y0)), edge(std::ceil(x1)), edge(std::ceil(y1)));
        }
        // Blending in place without a clear leaves the background visible around the primitives,
        // so its rectangle counts as well.
        return _inplace && !_clear ? NBRectUnion(drawn, rect) : drawn;
    }
    return NBRectNull();
}

// readROI works out what is needed; the read limit is then applied to input 0 alone.
NBRect NBGLNode::GetROI(NBRenderer* renderer, int input, NBRect rect)
{
    const NBRect read = readROI(renderer, input, rect);
    return input == 0 ? NBRectIntersection(read, _inputReadLimit) : read;
}

// Input 0 can be needed as a texture, as the background, or by a fragment program, and the answer
// joins the areas for the uses that apply. Asking for too little would leave RenderTile reading
// pixels that were not supplied, so doubtful cases fall back to a larger area.
NBRect NBGLNode::readROI(NBRenderer* renderer, int input, NBRect rect)
{
    if (input == 0) {
        NBNode* in = GetInput(0);
        const NBRect domain = in && renderer ? renderer->GetDOD(in) : NBRectNull();
        const NBRect whole = NBRectGrow(domain, NBRect{-1, -1, 1, 1});
        // What the textured primitives read: within the texture coordinates
        // of their vertices (q > 0 interpolates them as a weighted mean),
        // and a texel around for linear sampling; anything that cannot be
        // bounded so, or a program, reads the whole input.
        NBRect read = NBRectNull();
        bool bounded = true, anyTextured = false;
        for (const Primitive& p : _primitives) {
            if (!p.textured)
                continue;
            anyTextured = true;
            // Normalised coordinates are fractions of the domain and cannot be placed when it is
            // null or unbounded.
            if (!p.rectangleTexture && (NBRectIsNull(domain) || NBRectIsUnbounded(domain))) {
                bounded = false;
                break;
            }
            for (const Vertex& v : p.vertices) {
                double s = v.s / v.q, t = v.t / v.q;
                // The divisions above may give infinity or NaN; they are tested here before the
                // values are used. q has to be positive for the vertices to bound what lies
                // between them.
                if (!(v.q > 0.0f) || !std::isfinite(s) || !std::isfinite(t)) {
                    bounded = false;
                    break;
                }
                if (!p.rectangleTexture) {
                    // With a domain from 0 to 200, s = 0.25 becomes 50, and the read area takes in
                    // 48 to 52.
                    s = domain.x0 + s * (domain.x1 - domain.x0);
                    t = domain.y0 + t * (domain.y1 - domain.y0);
                }
                auto edge = [](double value) { return static_cast<int>(std::clamp<double>(value, -kNBRectLimit, kNBRectLimit)); };
                read = NBRectUnion(read, NBRectMake4i(edge(std::floor(s) - 2), edge(std::floor(t) - 2),
                                                      edge(std::ceil(s) + 2), edge(std::ceil(t) + 2)));
            }
            if (!bounded)
                break;
        }
        const auto* program = dynamic_cast<const NBGLFragmentProgram*>(_fragment.get());
        // A program may sample input 0 anywhere through its coordinates.
        const NBRect textured = !anyTextured ? NBRectNull()
                                : bounded && !program ? NBRectIntersection(read, whole)
                                                      : whole;
        // In place, input 0 is the background the primitives blend over,
        // unless a clear starts the node transparent.
        if (_inplace && !_clear)
            return NBRectUnion(textured, rect);
        // Without a background or a program, nothing but the texture lookups touches input 0.
        if (!_inplace && !program)
            return textured;
        // A program that reads input 0 at the pixel it shades reads it where
        // the primitives cover, never in the rest of what the node is asked
        // for (a layer drawn over a small part of the frame reads that part).
        bool inFront = true; // every vertex before the eye: the covered pixels lie within their bounds
        // A vertex with w at or below zero projects through the eye to the other side, and the
        // triangle can then cover pixels outside the bounds of its projected vertices.
        for (const Primitive& p : _primitives)
            for (const Vertex& v : p.vertices)
                inFront = inFront && v.w > 0.0f && std::isfinite(v.w) && std::isfinite(v.x) && std::isfinite(v.y);
        const NBRect covered = NBRectGrow(GetDOD(renderer, 0, rect), NBRect{-1, -1, 1, 1});
        // The narrow answer is given when the covered area lies wholly within the request:
        // primitives over 10 to 30 in a 100-pixel tile ask for 9 to 31. Here _inplace implies a
        // clear, since the case without one has returned above.
        if (program && program->ReadsInputAtThePixelOnly() && _inplace && inFront &&
            NBRectIntersection(covered, rect) == covered)
            return NBRectUnion(textured, covered);
        return NBRectUnion(textured, rect);
    }
    // A program is called through Shade or ShadeSets, so its node's image is not read. Another
    // fragment is read as an image at the very pixel being drawn, hence rect unchanged.
    if (input == fragmentInput())
        return dynamic_cast<const NBGLFragmentProgram*>(_fragment.get()) ? NBRectNull() : rect;
    NBNode* in = input > 0 && input < GetNumInputs() ? GetInput(input) : nullptr;
    // A program may look up its further inputs at positions unknown here, so their whole domain is
    // requested.
    if (in && renderer && dynamic_cast<const NBGLFragmentProgram*>(_fragment.get()))
        return renderer->GetDOD(in);
    return NBRectNull();
}

int NBGLNode::RenderTile(NBTile* tile)
{
    const NBRect r = tile->rect;
    if (r.y0 >= r.y1 || r.x0 >= r.x1)
        return 0;
    // The output must be filled first, because the blending below reads the pixel it writes.
    for (int y = r.y0; y < r.y1; ++y) {
        NBVec4f* out = tile->OutputRow(y);
        for (int x = r.x0; x < r.x1; ++x)
            out[x - r.x0] = _inplace && !_clear ? tile->InputPixel(0, x, y) : NBVec4f{};
    }
    const int frag = fragmentInput();
    const auto* program = dynamic_cast<const NBGLFragmentProgram*>(_fragment.get());
    // Normalised coordinates span the domain of input 0.
    const NBRect texRect = tile->numInputs > 0 ? tile->inputDOD[0] : NBRectNull();
    for (const Primitive& p : _primitives) {
        // Triangles of the primitive; a polygon is counted by the fan of
        // its first vertex (non-zero winding).
        std::vector<std::array<int, 3>> tris;
        const int n = static_cast<int>(p.vertices.size());
        // Left-over vertices are ignored: five make one separate triangle, or three as a strip or
        // fan. A strip's triangles alternate in orientation and are not reordered here, as glnSnap
        // evens that out.
        if (p.mode == kTriangles)
            for (int i = 0; i + 2 < n; i += 3)
                tris.push_back({i, i + 1, i + 2});
        else if (p.mode == kTriangleStrip)
            for (int i = 0; i + 2 < n; ++i)
                tris.push_back({i, i + 1, i + 2});
        else if (p.mode == kTriangleFan || p.mode == kPolygon)
            for (int i = 1; i + 1 < n; ++i)
                tris.push_back({0, i, i + 1});
        // Only a primitive with a w or a q other than 1 pays for the
        // perspective weights and the division by q.
        const bool projective = std::any_of(p.vertices.begin(), p.vertices.end(),
                                            [](const Vertex& v) { return v.w != 1.0f || v.q != 1.0f; });
        // Snapped once per triangle, so the pixel loops below work on ready integers.
        std::vector<SnappedTriangle> snapped;
        snapped.reserve(tris.size());
        for (const auto& t : tris)
            snapped.push_back(glnSnap(p.vertices[static_cast<std::size_t>(t[0])],
                                      p.vertices[static_cast<std::size_t>(t[1])],
                                      p.vertices[static_cast<std::size_t>(t[2])]));
        // Each triangle is visited over the pixels of its own bounds within
        // the tile. Within a primitive the first triangle that covers a
        // pixel gives its colour (`owner`); a polygon sums the windings of
        // its fan and takes the colour of its first vertex.
        const int tw = r.x1 - r.x0, th = r.y1 - r.y0;
        // Gives a half-open range cut to the tile. Edges at 0 and 4 pixels, 0 and 1024 in snapped
        // units, give a = 0 and b = 3, hence pixels 0 up to but not including 4. Clamping as
        // double comes before the cast, so huge bounds do not overflow int.
        const auto span = [](__int128 lo, __int128 hi, int from, int to, int& first, int& last) {
            // Pixels whose centre (p · 256 + 128) lies within [lo, hi].
            const double a = std::ceil((static_cast<double>(lo) - 128.0) / 256.0);
            const double b = std::floor((static_cast<double>(hi) - 128.0) / 256.0);
            first = static_cast<int>(std::clamp(a, static_cast<double>(from), static_cast<double>(to)));
            last = static_cast<int>(std::clamp(b + 1.0, static_cast<double>(from), static_cast<double>(to)));
        };
        std::vector<int> owner;
        std::vector<int> winding;
        if (p.mode == kPolygon)
            winding.assign(static_cast<std::size_t>(tw) * th, 0);
        else
            owner.assign(static_cast<std::size_t>(tw) * th, -1);
        // Starts inverted, so a primitive that touches no pixel of the tile skips the shading
        // loops.
        int bx0 = r.x1, by0 = r.y1, bx1 = r.x0, by1 = r.y0; // pixels touched
        for (std::size_t k = 0; k < snapped.size(); ++k) {
            const SnappedTriangle& t = snapped[k];
            if (t.sign == 0)
                continue;
            int x0, x1, y0, y1;
            span(t.x0, t.x1, r.x0, r.x1, x0, x1);
            span(t.y0, t.y1, r.y0, r.y1, y0, y1);
            if (x0 >= x1 || y0 >= y1)
                continue;
            bx0 = std::min(bx0, x0);
            by0 = std::min(by0, y0);
            bx1 = std::max(bx1, x1);
            by1 = std::max(by1, y1);
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    if (!glnCovers(t, x, y))
                        continue;
                    const std::size_t i = static_cast<std::size_t>(y - r.y0) * tw + (x - r.x0);
                    // Fan triangles of opposite orientation cancel: in a concave notch +1 and -1
                    // add up to 0, and the pixel is left out.
                    if (p.mode == kPolygon)
                        winding[i] += t.sign;
                    else if (owner[i] < 0)
                        owner[i] = static_cast<int>(k);
                }
        }
        for (int y = by0; y < by1; ++y) {
            NBVec4f* out = tile->OutputRow(y);
            const double py = y + 0.5;
            for (int x = bx0; x < bx1; ++x) {
                const double px = x + 0.5;
                const std::size_t i = static_cast<std::size_t>(y - r.y0) * tw + (x - r.x0);
                // These weights stand as they are for polygons and for triangles of zero area, and
                // pick the first vertex's values.
                double w0 = 1, w1 = 0, w2 = 0;
                int a = 0, b = 0, c = 0;
                if (p.mode == kPolygon) {
                    if (winding[i] == 0)
                        continue;
                } else {
                    if (owner[i] < 0)
                        continue;
                    const auto& t = tris[static_cast<std::size_t>(owner[i])];
                    const Vertex& A = p.vertices[static_cast<std::size_t>(t[0])];
                    const Vertex& B = p.vertices[static_cast<std::size_t>(t[1])];
                    const Vertex& C = p.vertices[static_cast<std::size_t>(t[2])];
                    // Weights use the unsnapped positions, so a centre just inside the snapped
                    // edge can get a slightly negative one. Dividing by the signed area makes them
                    // independent of the vertex order.
                    const double area = glnEdge(A.x, A.y, B.x, B.y, C.x, C.y);
                    if (area != 0.0) {
                        w0 = glnEdge(B.x, B.y, C.x, C.y, px, py) / area;
                        w1 = glnEdge(C.x, C.y, A.x, A.y, px, py) / area;
                        w2 = 1.0 - w0 - w1;
                        // Perspective: each vertex weighs 1/|w|.
                        if (projective && (A.w != 1.0f || B.w != 1.0f || C.w != 1.0f)) {
                            // Halfway between vertices with w = 1 and w = 3 the plain weights 0.5
                            // and 0.5 become 0.5 and 0.1667, then 0.75 and 0.25 after the division
                            // by their sum. The nearer vertex counts for more.
                            const double k0 = w0 * glnWeight(A.w), k1 = w1 * glnWeight(B.w),
                                         k2 = w2 * glnWeight(C.w);
                            const double sum = k0 + k1 + k2;
                            // If the sum cannot be divided by, the plain weights stay.
                            if (sum != 0.0 && std::isfinite(sum)) {
                                w0 = k0 / sum;
                                w1 = k1 / sum;
                                w2 = k2 / sum;
                            }
                        }
                    }
                    a = t[0];
                    b = t[1];
                    c = t[2];
                }
                const Vertex& A = p.vertices[static_cast<std::size_t>(a)];
                const Vertex& B = p.vertices[static_cast<std::size_t>(p.mode == kPolygon ? a : b)];
                const Vertex& C = p.vertices[static_cast<std::size_t>(p.mode == kPolygon ? a : c)];
                auto lerp = [&](float va, float vb, float vc) { return static_cast<float>(w0 * va + w1 * vb + w2 * vc); };
                NBVec4f col{lerp(A.color.x, B.color.x, C.color.x), lerp(A.color.y, B.color.y, C.color.y),
                            lerp(A.color.z, B.color.z, C.color.z), lerp(A.color.w, B.color.w, C.color.w)};
                // The coordinates divided by their q, pixel by pixel.
                float sq = lerp(A.s, B.s, C.s), tq = lerp(A.t, B.t, C.t);
                // q = 0 leaves the coordinates undivided, and q = 1 would change nothing.
                if (const float q = projective ? lerp(A.q, B.q, C.q) : 1.0f; q != 0.0f && q != 1.0f) {
                    sq /= q;
                    tq /= q;
                }
                if (p.textured) {
                    double s = sq, t = tq;
                    if (!p.rectangleTexture && !NBRectIsNull(texRect)) {
                        // A domain from 100 to 300 puts s = 0.25 at 150. readROI does the same
                        // mapping and has to stay in step with it.
                        s = texRect.x0 + s * (texRect.x1 - texRect.x0);
                        t = texRect.y0 + t * (texRect.y1 - texRect.y0);
                    }
                    const NBVec4f tex = nbsample::sample(*tile, 0, s, t, p.linear);
                    col = NBVec4f{col.x * tex.x, col.y * tex.y, col.z * tex.z, col.w * tex.w};
                }
                if (program && p.coordSets > 1) {
                    // The further sets, interpolated with the same weights.
                    NBVec4f sets[kMaxCoordSets];
                    // Set 0 carries the coordinates already divided by q; the further sets are
                    // passed on with their own q still in w.
                    sets[0] = NBVec4f{sq, tq, 0.0f, 1.0f};
                    // Sets are stored vertex by vertex, m at a time: with three sets in all,
                    // vertex 4 starts at entry 8.
                    const int m = p.coordSets - 1;
                    const NBVec4f* sa = &p.sets[static_cast<std::size_t>(a) * m];
                    const NBVec4f* sb = &p.sets[static_cast<std::size_t>(p.mode == kPolygon ? a : b) * m];
                    const NBVec4f* sc = &p.sets[static_cast<std::size_t>(p.mode == kPolygon ? a : c) * m];
                    for (int k = 0; k < m; ++k)
                        sets[k + 1] = NBVec4f{lerp(sa[k].x, sb[k].x, sc[k].x), lerp(sa[k].y, sb[k].y, sc[k].y),
                                              lerp(sa[k].z, sb[k].z, sc[k].z), lerp(sa[k].w, sb[k].w, sc[k].w)};
                    col = program->ShadeSets(*tile, x, y, sets, p.coordSets, col);
                } else if (program) {
                    // The program receives the textured colour and its result replaces it; a plain
                    // fragment below multiplies it instead.
                    col = program->Shade(*tile, x, y, sq, tq, col);
                } else if (frag >= 0) {
                    const NBVec4f f = tile->InputPixel(frag, x, y);
                    col = NBVec4f{col.x * f.x, col.y * f.y, col.z * f.z, col.w * f.w};
                }
                // Holds the background plus the primitives drawn so far, which is why recording
                // order matters.
                NBVec4f& d = out[x - r.x0];
                // Mode 3 keeps the larger value of each component. The other modes use
                // premultiplied over: a colour with alpha 0.25 is added to 0.75 of what is there.
                if (_blendMode == 3)
                    d = NBVec4f{std::max(d.x, col.x), std::max(d.y, col.y), std::max(d.z, col.z),
                                std::max(d.w, col.w)};
                else
                    d = NBVec4f{col.x + d.x * (1 - col.w), col.y + d.y * (1 - col.w), col.z + d.z * (1 - col.w),
                                col.w + d.w * (1 - col.w)};
            }
        }
    }
    return 0;
}
