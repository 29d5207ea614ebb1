/*
 * Multiplies an image read through a coordinate matrix by a pixel-aligned edge falloff and an
 * opacity. The constructor fills the constant block; a changed parameter then sets a flag under
 * the lock, and GetOutput rebuilds the matrix rows and clears it. Bind, GetDOD, GetROI and the
 * node form of Shade all read those rows, so they see a rebuild once GetOutput has run. The
 * fragment form does not use the matrix and shares its coverage lookup and GLSL with the plain
 * edge fragment.
 */
#include <Vantrix/VxNbEdgeNodeWithXFormFragment.h>

#include <Vantrix/NodePrograms/VxNodePrograms.h>
#include <Vantrix/VxNbEdgeNodeFragment.h>

#include <nimbrel/core/NBHandler.h>
#include <nimbrel/core/NBTile.h>
#include <nimbrel/region/NBTransform.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// Block layout: program slot 0, constants 1–14 (constant i at block i + 1),
// raw slot 15.
constexpr int kXFormRows = 0;       // constants 0–3: the matrix rows (block 1–4)
constexpr int kXFormIdentity = 4;   // constants 4–7: the identity rows (block 5–8)
constexpr int kXFormMaskXYZ = 8;    // block 9
constexpr int kXFormMaskXYW = 9;    // block 10
constexpr int kXFormReciprocal = 10; // block 11
constexpr int kXFormClampHigh = 11;  // block 12
constexpr int kXFormClampLow = 12;   // block 13
constexpr int kXFormTwo = 13;        // block 14

// Builds a lane mask with all 32 bits set, which leaves the other operand of an AND unchanged. As
// a number it is a NaN, so it is meaningful as a bit pattern and not in arithmetic.
float xformAllBits()
{
    const std::uint32_t bits = 0xFFFFFFFFu;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// ANDs the bits of each lane, not the values: 1.0 with an all-ones lane stays 1.0, and with 0.0,
// whose bits are all clear, becomes 0.0. The memcpy calls move the bits without breaking the
// aliasing rules.
NBVec4f xformBitAnd(const NBVec4f& a, const NBVec4f& b)
{
    float in[2][4] = {{a.x, a.y, a.z, a.w}, {b.x, b.y, b.z, b.w}}, out[4];
    for (int k = 0; k < 4; ++k) {
        std::uint32_t u, v;
        std::memcpy(&u, &in[0][k], sizeof u);
        std::memcpy(&v, &in[1][k], sizeof v);
        const std::uint32_t w = u & v;
        std::memcpy(&out[k], &w, sizeof w);
    }
    return NBVec4f{out[0], out[1], out[2], out[3]};
}

} // namespace

VxNbEdgeNodeWithXFormFragment::VxNbEdgeNodeWithXFormFragment() : NBGeneratedNode(2, 1, 14, 1, 0)
{
    SampleAt(0, 5, true);
    FilterInput(1, true);
    KeepRaw(0, 0);
    InitProgramSlot(0, 1.0f, 1.0f, 1.0f, 1.0f);
    const float big = std::numeric_limits<float>::max(), all = xformAllBits();
    const NBVec4f identity[4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    // The working rows are filled as well as their identity source, so binding and rectangle
    // queries already have a valid matrix before the first GetOutput.
    for (int i = 0; i < 4; ++i) {
        MutableConstant(kXFormRows + i) = identity[i];
        MutableConstant(kXFormIdentity + i) = identity[i];
    }
    MutableConstant(kXFormMaskXYZ) = NBVec4f{all, all, all, 0.0f};
    MutableConstant(kXFormMaskXYW) = NBVec4f{all, all, 0.0f, all};
    MutableConstant(kXFormReciprocal) = NBVec4f{1.0002443f, 1.0002443f, 1.0002443f, 1.0002443f};
    MutableConstant(kXFormClampHigh) = NBVec4f{big, big, 0.0f, 0.0f};
    MutableConstant(kXFormClampLow) = NBVec4f{-big, -big, 0.0f, 0.0f};
    MutableConstant(kXFormTwo) = NBVec4f{2.0f, 2.0f, 0.0f, 0.0f};
    SetFlags(0, 1);
}

VxNbEdgeNodeWithXFormFragment::~VxNbEdgeNodeWithXFormFragment() = default;

const char* VxNbEdgeNodeWithXFormFragment::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("VxNbEdgeNodeWithXFormFragment");
    return text;
}

NBVec4f VxNbEdgeNodeWithXFormFragment::ProgramForm(int index, const NBVec4f& v) const
{
    // The node form multiplies each channel by its own lane, so x is copied to all four; the raw
    // slot keeps what the caller passed.
    return index == 0 ? NBVec4f{v.x, v.x, v.x, v.x} : v;
}

int VxNbEdgeNodeWithXFormFragment::SetParameter(int index, float x, float y, float z, float w)
{
    const int changed = NBGeneratedNode::SetParameter(index, x, y, z, w);
    // A result of 1 from the base class marks the rows for a rebuild; other results leave the flag
    // as it was. The base call finishes before the lock is taken.
    if (changed == 1) {
        std::lock_guard<std::mutex> hold(_lock);
        _changed = true;
    }
    return changed;
}

NBNode* VxNbEdgeNodeWithXFormFragment::GetOutput(NBRenderer*)
{
    // The lock spans the test, the rebuild and the clearing, so two concurrent calls cannot both
    // rebuild, and a mark set meanwhile waits and is not lost.
    std::lock_guard<std::mutex> hold(_lock);
    if (_changed) {
        const NBVec4f xyz = ConstantSlot(kXFormMaskXYZ), xyw = ConstantSlot(kXFormMaskXYW);
        // Together the two masks keep x and y and clear z and w. Row 0 thus stays (1, 0, 0, 0),
        // and row 1 below stays (0, 1, 0, 0).
        MutableConstant(kXFormRows + 0) = xformBitAnd(xformBitAnd(xyz, ConstantSlot(kXFormIdentity + 0)), xyw);
        MutableConstant(kXFormRows + 1) = xformBitAnd(xformBitAnd(xyz, ConstantSlot(kXFormIdentity + 1)), xyw);
        // Row 2 is copied without a mask, because the (x, y, w) mask would clear the 1 in its z
        // lane.
        MutableConstant(kXFormRows + 2) = ConstantSlot(kXFormIdentity + 2);
        // Row 3 gets the (x, y, w) mask alone: the (x, y, z) mask would clear its w, and the
        // coordinates would lose their divisor.
        MutableConstant(kXFormRows + 3) = xformBitAnd(ConstantSlot(kXFormIdentity + 3), xyw);
        _changed = false;
    }
    return this;
}

bool VxNbEdgeNodeWithXFormFragment::MatrixChanged() const
{
    std::lock_guard<std::mutex> hold(_lock);
    return _changed;
}

NBVec4f VxNbEdgeNodeWithXFormFragment::BlockSlot(int i) const
{
    if (i == 0)
        return ProgramSlot(0);
    // Constants sit one place later in the block than their own index, since the program slot
    // comes first: block slot 9 is constant 8, the first lane mask. Indices outside 0 to 15 give
    // zeros.
    if (i >= 1 && i <= 14)
        return ConstantSlot(i - 1);
    if (i == 15)
        return RawSlot(0);
    return NBVec4f{};
}

int VxNbEdgeNodeWithXFormFragment::Bind(NBHandler* handler)
{
    if (!handler)
        return 0;
    // Column-major, as GL matrices are.
    float m[16];
    // Row r is spread over the four columns at offset r. The w lane of row 0, the x translation,
    // lands in m[12].
    for (int r = 0; r < 4; ++r) {
        const NBVec4f row = ConstantSlot(kXFormRows + r);
        m[0 * 4 + r] = row.x;
        m[1 * 4 + r] = row.y;
        m[2 * 4 + r] = row.z;
        m[3 * 4 + r] = row.w;
    }
    handler->TexCoord(0, 0, 0, m);
    handler->SetProgramLocalv(0, &ProgramSlot(0).x, 1);
    // The rows go to locals 1 to 4, the same numbers as their block slots, right after parameter 0
    // in local 0.
    for (int r = 0; r < 4; ++r)
        handler->SetProgramLocalv(1 + r, &ConstantSlot(kXFormRows + r).x, 1);
    return 0;
}

namespace {

/// The matrix as a map of the plane: rows 0, 1 and 3, columns x, y and w.
void xformPlaneMap(const NBVec4f (&rows)[4], NBTransform& t)
{
    // The z column and row 2 are left out: pixel positions have z = 0, and the lookup uses x, y
    // and w of the result.
    const double h[9] = {rows[0].x, rows[0].y, rows[0].w, rows[1].x, rows[1].y, rows[1].w,
                         rows[3].x, rows[3].y, rows[3].w};
    t.SetH(h);
}

} // namespace

NBRect VxNbEdgeNodeWithXFormFragment::GetDOD(NBRenderer*, int input, NBRect rect)
{
    // The margin belongs to the input's own pixels, so it is added before the inverse carries the
    // domain to the output. GetROI maps the other way and therefore grows after mapping.
    const NBRect grown = NBRectGrow(rect, NBRectMake4i(-1, -1, 1, 1));
    if (input == 1)
        return grown;
    if (input != 0)
        return NBRectNull();
    const NBVec4f rows[4] = {ConstantSlot(kXFormRows), ConstantSlot(kXFormRows + 1), ConstantSlot(kXFormRows + 2),
                             ConstantSlot(kXFormRows + 3)};
    NBTransform inverse;
    xformPlaneMap(rows, inverse);
    // A singular matrix has no inverse to carry the domain through, so the result is null.
    if (!inverse.Invert2D())
        return NBRectNull();
    return NBRectUnion(NBTransformUtils::GetDOD(inverse, grown, 0.5, NBTransformUtils::MinW()), NBRectNull());
}

NBRect VxNbEdgeNodeWithXFormFragment::GetROI(NBRenderer*, int input, NBRect rect)
{
    if (input == 1)
        return NBRectGrow(rect, NBRectMake4i(-1, -1, 1, 1));
    if (input != 0)
        return NBRectNull();
    const NBVec4f rows[4] = {ConstantSlot(kXFormRows), ConstantSlot(kXFormRows + 1), ConstantSlot(kXFormRows + 2),
                             ConstantSlot(kXFormRows + 3)};
    NBTransform forward;
    xformPlaneMap(rows, forward);
    const NBRect mapped =
        NBRectUnion(NBTransformUtils::GetROI(forward, rect, 0.5, NBTransformUtils::MinW()), NBRectNull());
    return NBRectGrow(mapped, NBRectMake4i(-1, -1, 1, 1));
}

NBVec4f VxNbEdgeNodeWithXFormFragment::Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const
{
    using VxNodeMath::dot4;
    const NBVec4f tc{dot4(ConstantSlot(kXFormRows), p), dot4(ConstantSlot(kXFormRows + 1), p), dot4(ConstantSlot(kXFormRows + 2), p),
                     dot4(ConstantSlot(kXFormRows + 3), p)};
    // Dividing by w turns the mapped position into image coordinates. With the identity rows w is
    // 1, and the lookup falls on the pixel centre itself.
    const float r = Reciprocal(tc.w);
    const NBVec4f a = SampleInput(tile, 0, tc.x * r, tc.y * r);
    const NBVec4f& k = ProgramSlot(0);
    return NBVec4f{a.x * in[1].x * k.x, a.y * in[1].y * k.y, a.z * in[1].z * k.z, a.w * in[1].w * k.w};
}

NBVec4f VxNbEdgeNodeWithXFormFragment::Shade(const NBTile& tile, int x, int y, float s, float t,
                                             const NBVec4f& colour) const
{
    // Here (s, t) addresses the edge texture while (x, y) addresses the image, so the two reads
    // are independent.
    const float k = VxNbEdgeNodeFragment::edgeCoverage(tile, 1, s, t) * ProgramSlot(0).x;
    const NBVec4f p = tile.numInputs > 0 && tile.input[0] ? tile.InputPixel(0, x, y) : NBVec4f{};
    return NBVec4f{colour.x * p.x * k, colour.y * p.y * k, colour.z * p.z * k, colour.w * p.w * k};
}

const char* VxNbEdgeNodeWithXFormFragment::ShadeGLSL() const
{
    // The drawing's transform is folded into the drawn geometry: input 0 is
    // read at the pixel, as the plain fragment reads it.
    return VxNbEdgeNodeFragment::coverageShadeGLSL();
}
