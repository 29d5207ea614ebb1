/*
 * Shows a flat image, standing on a plane at a given distance, as it appears in an equirectangular
 * picture. SetGeometry turns sizes, rotation and matrices into parameter slots 0 to 7 and the
 * output domain; the GLSL program and the CPU pair SourcePosition and Shade then read those same
 * slots and do the same arithmetic. The input's domain arrives separately, through BindTexture for
 * the program and through the tile for Shade. A change to the formula has to be made in both
 * versions, or the two will disagree.
 */
#include <nimbrel/nodes/NBFlatToEquirect.h>

#include <nimbrel/core/NBHandler.h>
#include <nimbrel/core/NBProgramText.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/core/NBTile.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// These two and kFlatAhead are repeated as literals in c0 of the program below; keep them equal.
constexpr float kFlatPi = 3.141592654f;
constexpr float kFlatHalfPi = 1.570796327f;
// The nearest a direction may come to running parallel to the plane.
constexpr float kFlatAhead = 1e-6f;
// A domain without bounds is written as this square.
constexpr float kFlatFar = 1e30f;
// With an unbounded input the plane is read out to this many distances
// from the axis (76 degrees off it).
constexpr double kFlatReach = 4.0;

constexpr int kPlacementSlot = 8;
constexpr int kDomainSlot = 9;

// Branch-free counterpart of Shade. The texture is read for directions behind the plane too, with
// e.z raised to c0.z to keep the division finite, and the product of steps in `inside` then blanks
// those pixels and the ones outside the domain.
const char* const kFlatToEquirectGLSL = R"(uniform defaultp sampler2D nb_Texture0;
uniform highp vec4 nb_ProgramLocal0;
uniform highp vec4 nb_ProgramLocal1;
uniform highp vec4 nb_ProgramLocal2;
uniform highp vec4 nb_ProgramLocal3;
uniform highp vec4 nb_ProgramLocal4;
uniform highp vec4 nb_ProgramLocal5;
uniform highp vec4 nb_ProgramLocal6;
uniform highp vec4 nb_ProgramLocal7;
uniform highp vec4 nb_ProgramLocal8;
uniform highp vec4 nb_ProgramLocal9;
varying highp vec4 nb_TexCoord0;
const highp vec4 c0 = vec4(3.141592654, 1.570796327, 1e-6, 0.0);
void main()
{
    highp vec3 q = vec3(nb_TexCoord0.xy, 1.0);
    highp float lon = dot(nb_ProgramLocal0.xyz, q) * nb_ProgramLocal2.x - c0.x;
    highp float lat = c0.y - dot(nb_ProgramLocal1.xyz, q) * nb_ProgramLocal2.y;
    highp float cl = cos(lat);
    highp vec3 d = vec3(cl * sin(lon), sin(lat), cl * cos(lon));
    highp vec3 e = vec3(dot(nb_ProgramLocal3.xyz, d), dot(nb_ProgramLocal4.xyz, d), dot(nb_ProgramLocal5.xyz, d));
    highp float ahead = step(c0.z, e.z);
    highp vec2 plane = nb_ProgramLocal2.z * e.xy / max(e.z, c0.z);
    highp vec2 flip = vec2(plane.x, -plane.y);
    highp vec2 pos = vec2(dot(nb_ProgramLocal6.xy, flip), dot(nb_ProgramLocal6.zw, flip)) + nb_ProgramLocal7.xy;
    highp float inside = ahead * step(nb_ProgramLocal9.x, pos.x) * step(pos.x, nb_ProgramLocal9.z)
                         * step(nb_ProgramLocal9.y, pos.y) * step(pos.y, nb_ProgramLocal9.w);
    highp vec4 s = texture2D(nb_Texture0, (pos + nb_ProgramLocal8.xy) * nb_ProgramLocal8.zw);
    gl_FragColor = s * inside;
}
)";

NBVec4f flatDomain(const NBRect& d)
{
    if (NBRectIsUnbounded(d))
        return NBVec4f{-kFlatFar, -kFlatFar, kFlatFar, kFlatFar};
    return NBVec4f{static_cast<float>(d.x0), static_cast<float>(d.y0), static_cast<float>(d.x1),
                   static_cast<float>(d.y1)};
}

// Same rule as GLSL step: a value equal to the edge counts as inside, so both ends of the domain
// are included.
float flatStep(float edge, float x) { return x < edge ? 0.0f : 1.0f; }

} // namespace

NBFlatToEquirect::NBFlatToEquirect() : NBGeneratedNode(1, 8, 0, 0, 0) { SampleAt(0, kPlacementSlot, true); }

NBFlatToEquirect::~NBFlatToEquirect() = default;

// `rotation` is row by row, and `inverse` must be the inverse of `m`, which is not checked here.
// The third column of both matrices is left out because the points lie at z = 0.
void NBFlatToEquirect::SetGeometry(int texW, int texH, float distance, const float rotation[9],
                                   const KWMatrix44Tmpl<double>& m, const KWMatrix44Tmpl<double>& inverse)
{
    _texW = std::max(texW, 0);
    _texH = std::max(texH, 0);
    auto f = [](double v) { return static_cast<float>(v); };
    SetParameter(0, f(inverse(0, 0)), f(inverse(0, 1)), f(inverse(0, 3)), 0.0f);
    SetParameter(1, f(inverse(1, 0)), f(inverse(1, 1)), f(inverse(1, 3)), 0.0f);
    // Radians per pixel: a 360 by 180 picture gives about 0.01745 both ways. A zero size stores 0
    // instead of dividing by it.
    SetParameter(2, _texW > 0 ? 2.0f * kFlatPi / static_cast<float>(_texW) : 0.0f,
                 _texH > 0 ? kFlatPi / static_cast<float>(_texH) : 0.0f, distance, 0.0f);
    // Rows of the transpose: the columns of the rotation.
    for (int r = 0; r < 3; ++r)
        SetParameter(3 + r, rotation[r], rotation[3 + r], rotation[6 + r], 0.0f);
    SetParameter(6, f(m(0, 0)), f(m(0, 1)), f(m(1, 0)), f(m(1, 1)));
    SetParameter(7, f(m(0, 3)), f(m(1, 3)), 0.0f, 0.0f);

    // The output domain: the equirectangular rectangle's corners through m.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (int i = 0; i < 4; ++i) {
        // Bit 0 of i picks the right side and bit 1 the bottom, so i = 0 to 3 visits the four
        // corners.
        const double cx = (i & 1) ? _texW : 0;
        const double cy = (i & 2) ? _texH : 0;
        double w = m(3, 0) * cx + m(3, 1) * cy + m(3, 3);
        // A corner with w close to zero has no finite image; it is left undivided.
        if (std::fabs(w) < 1e-12)
            w = 1;
        const double x = (m(0, 0) * cx + m(0, 1) * cy + m(0, 3)) / w;
        const double y = (m(1, 0) * cx + m(1, 1) * cy + m(1, 3)) / w;
        // The first corner seeds the bounds, otherwise the initial zeros would pull the origin
        // into the domain.
        x0 = i ? std::min(x0, x) : x;
        x1 = i ? std::max(x1, x) : x;
        y0 = i ? std::min(y0, y) : y;
        y1 = i ? std::max(y1, y) : y;
    }
    _dod = _texW > 0 && _texH > 0 ? NBRectMake4i(static_cast<int>(std::floor(x0 + 1e-6)),
                                                 static_cast<int>(std::floor(y0 + 1e-6)),
                                                 static_cast<int>(std::ceil(x1 - 1e-6)),
                                                 static_cast<int>(std::ceil(y1 - 1e-6)))
                                  : NBRectNull();
}

const char* NBFlatToEquirect::GetGLSLText() const
{
    // Built on the first call and deliberately never destroyed, so the returned pointer stays
    // valid until the process ends.
    static const std::string& text = *new const std::string(NBProgramText::Make(
        "//GLfs2.0", std::string(NBProgramText::GLSLPrelude()) + kFlatToEquirectGLSL,
        NBProgramText::MakeSignature(0, 36, 1, 1, 10, 8, 1, 1)));
    return text.c_str();
}

int NBFlatToEquirect::BindTexture(NBHandler* handler, int unit)
{
    const int status = NBGeneratedNode::BindTexture(handler, unit);
    // The domain goes with texture unit 0 alone, and a failed bind is passed on before the slot is
    // touched.
    if (status != 0 || unit != 0)
        return status;
    NBRenderer* r = handler->Renderer();
    const NBVec4f d = flatDomain(r && GetInput(0) ? r->GetDOD(GetInput(0)) : NBRectNull());
    handler->SetProgramLocal(kDomainSlot, d.x, d.y, d.z, d.w);
    return 0;
}

NBRect NBFlatToEquirect::GetDOD(NBRenderer*, int input, NBRect) { return input == 0 ? _dod : NBRectNull(); }

NBRect NBFlatToEquirect::GetROI(NBRenderer* renderer, int input, NBRect rect)
{
    const NBRect whole = NBGeneratedNode::GetROI(renderer, input, rect);
    if (!NBRectIsUnbounded(whole))
        return whole;
    // An unbounded input (a wrapped plane) is read out to a square around
    // the axis.
    const NBVec4f& m = ProgramSlot(6);
    const NBVec4f& o = ProgramSlot(7);
    const double reach = kFlatReach * std::fabs(ProgramSlot(2).z);
    // The sum of absolute values bounds the square after the 2x2 part has turned it. With distance
    // 100, an identity matrix and no offset, hx is 400 and the square runs from -401 to 401 with
    // its one-pixel margin.
    const double hx = reach * (std::fabs(m.x) + std::fabs(m.y));
    const double hy = reach * (std::fabs(m.z) + std::fabs(m.w));
    const NBRect square = NBRectMake4i(static_cast<int>(std::floor(o.x - hx)) - 1, static_cast<int>(std::floor(o.y - hy)) - 1,
                                       static_cast<int>(std::ceil(o.x + hx)) + 1, static_cast<int>(std::ceil(o.y + hy)) + 1);
    return NBRectIntersection(whole, square);
}

// Writes u and v even when it returns false, which means the direction does not point towards the
// plane. For a 360 by 180 picture with no rotation, (180, 90) looks along the axis and lands on
// the offset in slot 7, while x = 225 is 45 degrees off and lands one distance to the side.
bool NBFlatToEquirect::SourcePosition(float x, float y, float* u, float* v) const
{
    const NBVec4f& i0 = ProgramSlot(0);
    const NBVec4f& i1 = ProgramSlot(1);
    const NBVec4f& k = ProgramSlot(2);
    const float lon = (i0.x * x + i0.y * y + i0.z) * k.x - kFlatPi;
    const float lat = kFlatHalfPi - (i1.x * x + i1.y * y + i1.z) * k.y;
    const float cl = std::cos(lat);
    const float dx = cl * std::sin(lon);
    const float dy = std::sin(lat);
    const float dz = cl * std::cos(lon);
    const NBVec4f& t0 = ProgramSlot(3);
    const NBVec4f& t1 = ProgramSlot(4);
    const NBVec4f& t2 = ProgramSlot(5);
    const float ex = t0.x * dx + t0.y * dy + t0.z * dz;
    const float ey = t1.x * dx + t1.y * dy + t1.z * dz;
    const float ez = t2.x * dx + t2.y * dy + t2.z * dz;
    const float z = std::max(ez, kFlatAhead);
    const float px = k.z * ex / z;
    // Latitude grows upwards and page rows grow downwards, hence the sign.
    const float py = -(k.z * ey / z);
    const NBVec4f& m = ProgramSlot(6);
    const NBVec4f& o = ProgramSlot(7);
    *u = m.x * px + m.y * py + o.x;
    *v = m.z * px + m.w * py + o.y;
    return flatStep(kFlatAhead, ez) > 0.0f;
}

NBVec4f NBFlatToEquirect::Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f*) const
{
    float u = 0, v = 0;
    if (!SourcePosition(p.x, p.y, &u, &v))
        return NBVec4f{};
    const NBVec4f d = flatDomain(tile.numInputs > 0 ? tile.inputDOD[0] : NBRectNull());
    // One failed step makes the product 0, as `inside` does in the program.
    if (flatStep(d.x, u) * flatStep(u, d.z) * flatStep(d.y, v) * flatStep(v, d.w) == 0.0f)
        return NBVec4f{};
    return SampleInput(tile, 0, u, v);
}

NBRef<NBNode> NewEquirectProjectNode(int texW, int texH, float, float, float distance,
                                     const KWMatrix44Tmpl<double>& rotation, const KWMatrix44Tmpl<double>& m,
                                     const KWMatrix44Tmpl<double>& inverse, bool)
{
    float r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[3 * i + j] = static_cast<float>(rotation(i, j));
    NBRef<NBFlatToEquirect> node = NBMakeRef<NBFlatToEquirect>();
    node->SetGeometry(texW, texH, distance, r, m, inverse);
    return node;
}
