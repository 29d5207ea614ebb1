/*
 * Gathers compatible point light passes into one node by copying their parameters. canTake checks
 * the kind of pass and its start, readPass brings the two parameter layouts into one PointPass,
 * and add compares the surface with what the node already holds before appending the light. The
 * copies are snapshots: changing a pass afterwards does not change this node.
 */
#include <Vantrix/VxNbLightPointSet.h>

#include <Vantrix/VxNbLightInitPass.h>
#include <Vantrix/VxNbLightPointSurface.h>
#include <Vantrix/VxNbLightPointSurfaceDiffuse.h>

#include <nimbrel/core/NBOptions.h>

#include <array>
#include <typeinfo>

namespace {

using Slot = std::array<float, 4>;

Slot parameterOf(NBNode& node, int index)
{
    Slot v{};
    node.GetParameter(index, v.data());
    return v;
}

/// What one point light pass holds, in the layout of this node.
struct PointPass {
    bool specular = false;
    Slot position, color, attenuation;
    float start = 0;
    // Shared by the lights of one pass.
    Slot normal, eye, specularColor;
    float shininess = 0;
    std::array<Slot, 4> columns;
};

PointPass readPass(NBNode& node)
{
    PointPass p;
    // An exact type match picks the layout; a subclass would be read as diffuse, so canTake must
    // have accepted the node first.
    p.specular = typeid(node) == typeid(VxNbLightPointSurface);
    p.position = parameterOf(node, 0);
    p.color = parameterOf(node, 1);
    if (p.specular) {
        p.specularColor = parameterOf(node, 2);
        p.shininess = parameterOf(node, 3)[0];
        p.normal = parameterOf(node, 4);
        p.eye = parameterOf(node, 5);
        p.attenuation = parameterOf(node, 6);
        p.start = parameterOf(node, 7)[0];
        for (int k = 0; k < 4; ++k)
            p.columns[static_cast<std::size_t>(k)] = parameterOf(node, 8 + k);
    } else {
        // Without the specular colour, shininess and eye, the later parameters move down:
        // attenuation from 6 to 3, the columns from 8 to 5.
        p.normal = parameterOf(node, 2);
        p.attenuation = parameterOf(node, 3);
        p.start = parameterOf(node, 4)[0]; // kept as given
        for (int k = 0; k < 4; ++k)
            p.columns[static_cast<std::size_t>(k)] = parameterOf(node, 5 + k);
    }
    return p;
}

// Exact comparison: surfaces differing by one rounding step count as different, and a NaN matches
// nothing. b must point at four consecutive floats.
bool sameSlot(const Slot& a, const float* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3]; }

} // namespace

VxNbLightPointSet::VxNbLightPointSet(const NBRef<NBNode>& sum) { SetInput(0, sum); }

VxNbLightPointSet::~VxNbLightPointSet() = default;

bool VxNbLightPointSet::canTake(const NBNode* pass)
{
    if (!pass || (typeid(*pass) != typeid(VxNbLightPointSurface) && typeid(*pass) != typeid(VxNbLightPointSurfaceDiffuse)))
        return false;
    NBNode* start = const_cast<NBNode*>(pass)->GetInput(0);
    if (!start || typeid(*start) != typeid(VxNbLightInitPass))
        return false;
    // The pass's own start is not carried over by add, so it has to contribute nothing, alpha
    // included.
    const Slot c = parameterOf(*start, 0);
    return c[0] == 0 && c[1] == 0 && c[2] == 0 && c[3] == 0;
}

bool VxNbLightPointSet::add(NBNode& node)
{
    if (_count >= kMaxLights || !canTake(&node))
        return false;
    const PointPass p = readPass(node);
    // The first light fixes the surface that later ones must match.
    if (_count == 0) {
        SetParameter(0, p.normal[0], p.normal[1], p.normal[2], p.normal[3]);
        SetParameter(1, p.eye[0], p.eye[1], p.eye[2], p.eye[3]);
        SetParameter(2, p.specularColor[0], p.specularColor[1], p.specularColor[2], p.specularColor[3]);
        for (int k = 0; k < 4; ++k) {
            const Slot& c = p.columns[static_cast<std::size_t>(k)];
            SetParameter(4 + k, c[0], c[1], c[2], c[3]);
        }
    } else {
        // Slot 3 holds (shininess, count, specular flag, 0) from the previous add. Every test
        // comes before the first write in this branch, so a refusal leaves the node untouched.
        const NBVec4f& terms = ProgramSlot(3);
        if ((terms.z > 0.5f) != p.specular || !sameSlot(p.normal, &ProgramSlot(0).x))
            return false;
        for (int k = 0; k < 4; ++k)
            if (!sameSlot(p.columns[static_cast<std::size_t>(k)], &ProgramSlot(4 + k).x))
                return false;
        if (p.specular && (!sameSlot(p.eye, &ProgramSlot(1).x) || !sameSlot(p.specularColor, &ProgramSlot(2).x)
                           || !(p.shininess == terms.x)))
            return false;
    }
    // Three parameters a light: the first uses 8 to 10, the third 14 to 16. The start distance
    // travels in the position's fourth component.
    const int first = 8 + 3 * _count;
    SetParameter(first, p.position[0], p.position[1], p.position[2], p.start);
    SetParameter(first + 1, p.color[0], p.color[1], p.color[2], p.color[3]);
    SetParameter(first + 2, p.attenuation[0], p.attenuation[1], p.attenuation[2], 0.0f);
    ++_count;
    // Written after the increment, so the count the program receives includes the new light.
    SetParameter(3, p.shininess, static_cast<float>(_count), p.specular ? 1.0f : 0.0f, 0.0f);
    return true;
}

NBFormat VxNbLightPointSet::IntermediateFormat(NBFormat format)
{
    return format == kNBFormatRGBAHalf || format == kNBFormatRGBAFloat || format == kNBFormatARGBFloat ? format
                                                                                                        : kNBFormatRGBAHalf;
}
