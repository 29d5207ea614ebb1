/*
 * Fades an image in along the line from begin to end, hidden before begin and whole past end.
 * There are two routes to the same fade. For shading, setUniforms stores the plane, distance and
 * exponent under an index, and eval builds the expression that reads them back under that index.
 * For image graphs, getNimbrel asks getDisposition which parts of the fade the image touches, then
 * builds a clip node from getClipMatrix only if the fade itself is visible.
 */
#include <Vantrix/VxImageSoftClip.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxGeometryUtil.h>
#include <Vantrix/VxNbSoftClip.h>
#include <Vantrix/VxPolygon.h>
#include <Vantrix/VxSoftClipInfo.h>
#include <Vantrix/VxMaterial.h>
#include <Vantrix/Shading/YDFunc.h>
#include <Vantrix/Shading/YDNode.h>
#include <Vantrix/Shading/YDOp.h>
#include <Vantrix/Shading/YDProgram.h>

#include <kernwell/KWException.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWQuat.h>
#include <kernwell/KWVector4.h>

#include <nimbrel/nodes/NBReflectionClip.h>
#include <nimbrel/nodes/NBXForm.h>

#include <cmath>
#include <deque>
#include <mutex>

namespace {

double vxClipLength(const KWVector3<double>& d)
{
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

} // namespace

VxImageSoftClip::VxImageSoftClip() = default;
VxImageSoftClip::VxImageSoftClip(const KWVector3<double>& b, const KWVector3<double>& e, double exponent)
    : begin(b), end(e), falloffExponent(exponent)
{
}
VxImageSoftClip::~VxImageSoftClip() = default;

KWPtr<VxImageSource> VxImageSoftClip::clone() const
{
    auto* copy = new VxImageSoftClip();
    KWPtr<VxImageSource> result(static_cast<VxImageSource*>(copy));
    copy->copyFrom(this);
    return result;
}

void VxImageSoftClip::copyFrom(const VxImageSoftClip* other)
{
    if (!other || other == this)
        return;
    // copyFrom is not virtual in the base classes, so each level calls the one above: that call
    // brings the input, the priority and the projection's input, and only the fade's own values
    // remain.
    VxImageProjectionFilter::copyFrom(other);
    begin = other->begin;
    end = other->end;
    falloffExponent = other->falloffExponent;
    inGroupSpace = other->inGroupSpace;
}

bool VxImageSoftClip::filteredEdges()
{
    // The projection holds the same input and forwards the question to it, throwing when there is
    // none.
    return projection->filteredEdges();
}

bool VxImageSoftClip::filteredEdges(bool deep)
{
    if (deep) {
        if (!input)
            throw_KWNullPointerException(false);
        return input->filteredEdges(true);
    }
    return filteredEdges();
}

int VxImageSoftClip::pixelTransformSupport(const VxRenderParameters&)
{
    return 6;
}

bool VxImageSoftClip::applyInFilmSpace() const
{
    return false;
}

KWPtr<VxMaterialFilter> VxImageSoftClip::materialFilter()
{
    // The filter is its own material filter, so the returned pointer shares ownership of this very
    // object.
    return KWPtr<VxMaterialFilter>(static_cast<VxMaterialFilter*>(this));
}

void VxImageSoftClip::writeHash(KWHashWriteStream& stream)
{
    // The points and the exponent are not hashed: eval reads them from uniforms, so they do not
    // alter the expression it builds.
    stream.writeValue("VxImageSoftClip");
}

Tintwork::VarT<Tintwork::Node> VxImageSoftClip::shadingUniform(int index, int which)
{
    return softClipUniform(index, which);
}

// index must not be negative, and which is 0 for the plane, 1 for the end distance and 2 for the
// exponent.
const Tintwork::Uniform& VxImageSoftClip::softClipUniform(int index, int which)
{
    // One set of uniform nodes per position for the whole process, made
    // with the table's names; a deque keeps them in place as it grows.
    struct Triple {
        Tintwork::Uniform u[3];
    };
    static std::mutex lock;
    static std::deque<Triple> table;
    std::lock_guard<std::mutex> hold(lock);
    // Fills every position up to index, so asking first for 2 creates 0, 1 and 2, each from the
    // table entry of the same number.
    while (static_cast<int>(table.size()) <= index) {
        const VxSoftClipInfo::Entry& e = VxSoftClipInfo::get(static_cast<int>(table.size()));
        using namespace Tintwork;
        table.push_back(Triple{{Uniform(e.planeName.c_str(), TypeFloat, ShapeVec4, ParameterDomain::material),
                                Uniform(e.endName.c_str(), TypeFloat, ShapeScalar, ParameterDomain::material),
                                Uniform(e.exponentName.c_str(), TypeFloat, ShapeScalar, ParameterDomain::material)}});
    }
    return table[static_cast<std::size_t>(index)].u[which];
}

Tintwork::VarT<Tintwork::Node> VxImageSoftClip::eval(int index, const Tintwork::VarT<Tintwork::Node>& color) const
{
    using namespace Tintwork;
    const Var plane = shadingUniform(index, 0);
    const Var endDistance = shadingUniform(index, 1);
    const Var exponent = shadingUniform(index, 2);
    const Var world = VxMaterial::rootMatrix() * VxMaterial::modelMatrix() * Var(vertex.gl_Vertex);
    // Signed distance past the plane through begin: 0 at begin and endDistance at end.
    const Var s = dot(world, plane);
    // How much the distance changes across one fragment. Widening the fade by this much at both
    // ends keeps a very short fade from showing a jagged edge.
    const Var w = fwidth(s);
    // smoothstep is undefined for equal edges: with begin on end and no
    // derivative across the fragment, fade as a step at the plane instead.
    // The program may evaluate both branches, so even the unused smoothstep
    // gets distinct edges.
    const Var apart = endDistance + w + w > Var(0.0f);
    // With an end distance of 10 and w of 0.5 the fade runs from -0.5 to 10.5 and is 0.5 at s = 5.
    // When the edges are not apart, the upper one becomes 1 - w, exactly 1 above the lower.
    const Var soft = smoothstep(-w, cond(apart, endDistance + w, Var(1.0f) - w), s);
    const Var hard = step(Var(0.0f), s);
    const Var fade = cond(apart, soft, hard);
    // The exponent bends the finished fade: at 0.5 an exponent of 2 leaves a quarter of the
    // colour.
    return color * pow(fade, exponent);
}

void VxImageSoftClip::setUniforms(int index) const
{
    const KWVector3<double> d(end.x - begin.x, end.y - begin.y, end.z - begin.z);
    double length = vxClipLength(d);
    // Coinciding points would divide by zero. Dividing by 1 instead gives a zero plane and end
    // distance, so in eval the distance is 0 everywhere, the step yields 1 and the colour passes
    // unchanged.
    if (length <= 1e-7)
        length = 1.0;
    const KWVector3<double> n(d.x / length, d.y / length, d.z / length);
    const double nb = n.x * begin.x + n.y * begin.y + n.z * begin.z;
    const double ne = n.x * end.x + n.y * end.y + n.z * end.z;
    // For begin (1, 0, 0) and end (5, 0, 0) the plane is (1, 0, 0, -1) and the end distance 4; a
    // point at x = 3 lies at distance 2, halfway through the fade.
    const float plane[4] = {static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z),
                            static_cast<float>(-nb)};
    const float endDistance = static_cast<float>(ne - nb);
    const float exponent = static_cast<float>(falloffExponent);
    VxSoftClipInfo::store(index, plane, endDistance, exponent);
    // The values go to whichever context is current at the call, under the same uniform nodes that
    // eval reads, so index has to match the one given to eval.
    Tintwork::UniformData& data = Tintwork::UniformData::getCurrentContextUniformData();
    data.set(softClipUniform(index, 0), KWVector4<float>(plane[0], plane[1], plane[2], plane[3]));
    data.set(softClipUniform(index, 1), static_cast<double>(endDistance));
    data.set(softClipUniform(index, 2), static_cast<double>(exponent));
}

// Maps image pixels to a space where row 0 over row 3 is the fade parameter t, 0 at begin and 1 at
// end. Each step multiplies from the left, so it acts after the ones before it.
KWMatrix44Tmpl<double> VxImageSoftClip::getClipMatrix(VxAgent& agent)
{
    KWMatrix44Tmpl<double> c = agent.getImageToWorldTransform() * agent.getInversePixelTransform(0.0);
    // In group space begin and end are compared with group coordinates, so the pixel has to be
    // carried there before they are used.
    if (inGroupSpace && agent.worldToGroup)
        c = *agent.worldToGroup * c;
    c.leftTranslate(-begin.x, -begin.y, -begin.z);
    const KWVector3<double> d(end.x - begin.x, end.y - begin.y, end.z - begin.z);
    const double length = vxClipLength(d);
    // Turns the fade's direction onto the x axis and shrinks its length to 1: with begin (1, 0, 0)
    // and end (5, 0, 0), x = 3 becomes 2 and then 0.5. Coinciding points have no direction, so
    // only the translation applies.
    if (length > 0.0) {
        KWQuat<double> turn;
        turn.setRotation(KWVector3<double>(d.x / length, d.y / length, d.z / length), KWVector3<double>(1.0, 0.0, 0.0));
        c.leftRotate(turn);
        const double s = 1.0 / length;
        KWMatrix44Tmpl<double> scale;
        scale(0, 0) = scale(1, 1) = scale(2, 2) = s;
        c = scale * c;
    }
    // Row 1: the fade parameter to first order, so that far from the eye the
    // program can fall back to it.
    const double dx = c(0, 0) - 0.5 * c(3, 0);
    // Row 0 minus half of row 3 is zero exactly where t = 0.5, so these four values describe the
    // halfway plane of the fade.
    const double dy = c(0, 1) - 0.5 * c(3, 1);
    const double dz = c(0, 2) - 0.5 * c(3, 2);
    const double dw = c(0, 3) - 0.5 * c(3, 3);
    const double f = dx * dx + dy * dy + dz * dz;
    // No gradient means no usable slope; the zeroed row is what getNimbrel looks for to switch the
    // fallback off.
    if (std::fabs(f) < 1e-7) {
        for (int k = 0; k < 4; ++k)
            c(1, k) = 0.0;
    } else {
        // Dividing by the gradient's length gives the signed distance from the halfway plane. The
        // row therefore climbs from 0 to 1 over 1.7 units: 0.85 before the plane gives 0 and 0.85
        // past it gives 1.
        const double h = 1.7 * std::sqrt(f);
        c(1, 0) = dx / h;
        c(1, 1) = dy / h;
        c(1, 2) = dz / h;
        c(1, 3) = 0.5 + dw / h;
    }
    return c;
}

// Reports whether the visible part of the image reaches t < 0, 0 <= t < 1 and t >= 1, judged from
// the vertices of its extent. Each output may be null. An empty extent leaves all three false, and
// clip is written only when the matrix is actually computed.
void VxImageSoftClip::getDisposition(VxAgent& agent, bool* before, bool* inside, bool* beyond,
                                     KWMatrix44Tmpl<double>* clip)
{
    bool b = false, in = false, be = false;
    auto report = [&] {
        if (before)
            *before = b;
        if (inside)
            *inside = in;
        if (beyond)
            *beyond = be;
    };
    VxPolygon polygon = agent.getExtent();
    if (polygon.isEmpty()) {
        report();
        return;
    }
    if (!polygon.isBounded()) {
        // An unbounded extent has no vertices to test. The region of interest stands in for it,
        // and without one every zone has to be assumed.
        if (!agent.haveROI()) {
            b = in = be = true;
            report();
            return;
        }
        const KWRect<int>& roi = agent.getROI();
        polygon.setEmpty();
        polygon.set(KWRect<double>(roi.x, roi.y, roi.width, roi.height));
    } else if (agent.haveROI()) {
        const KWRect<int>& roi = agent.getROI();
        vxTransformAndClip(KWRect<double>(roi.x, roi.y, roi.width, roi.height), KWMatrix44Tmpl<double>(), polygon);
        if (polygon.isEmpty() || polygon.size() == 0) {
            report();
            return;
        }
    }
    const KWMatrix44Tmpl<double> c = getClipMatrix(agent);
    if (clip)
        *clip = c;
    bool behind = false, ahead = false;
    for (int i = 0; i < polygon.size(); ++i) {
        const KWVector3<double>& p = polygon.pos()[i];
        const double x = c(0, 0) * p.x + c(0, 1) * p.y + c(0, 2) * p.z + c(0, 3);
        const double w = c(3, 0) * p.x + c(3, 1) * p.y + c(3, 2) * p.z + c(3, 3);
        // The sign of w tells on which side of the eye plane a vertex lies; a vertex with w = 0
        // has no finite t and is left out.
        if (w < 0.0)
            behind = true;
        else if (w > 0.0)
            ahead = true;
        else
            continue;
        const double t = x / w;
        if (t < 0.0)
            b = true;
        else if (t < 1.0)
            in = true;
        else
            be = true;
    }
    // When the polygon crosses the eye plane, t runs through infinity and the vertices no longer
    // bound it, so every zone counts. Otherwise t varies continuously: vertices at -0.5 and 1.5
    // imply a stretch between 0 and 1 even though no vertex falls there.
    if (behind && ahead)
        b = in = be = true;
    else if (b && be)
        in = true;
    report();
}

NBRef<NBNode> VxImageSoftClip::getNimbrel(VxAgent& agent)
{
    agent.cropMode = VxAgent::kCropToParent;
    agent.passROI();
    NBRef<NBNode> in = agent.getNimbrel(input.get());
    if (!in)
        return in;
    if (auto* xform = dynamic_cast<NBXForm*>(in.get()))
        xform->SetClipDistance(0.001f);
    KWMatrix44Tmpl<double> c;
    bool before = false, inside = false, beyond = false;
    try {
        getDisposition(agent, &before, &inside, &beyond, &c);
        // Computed again because getDisposition can return with inside set and no matrix written,
        // as it does for an unbounded extent without a region of interest.
        c = getClipMatrix(agent);
    } catch (const KWDivideByZeroException&) {
        return NBRef<NBNode>();
    }
    // Outside the fade there is nothing to compute: an image wholly past end is returned as it is,
    // and one wholly before begin, or empty, gives no node.
    if (!inside)
        return beyond ? in : NBRef<NBNode>();
    // An exponent of exactly 1 takes the node that also accepts the first-order row.
    if (falloffExponent == 1.0) {
        NBRef<VxNbSoftClip> node = NBMakeRef<VxNbSoftClip>();
        const int rows[3] = {0, 1, 3};
        for (int i = 0; i < 3; ++i)
            node->SetParameter(i, static_cast<float>(c(rows[i], 0)), static_cast<float>(c(rows[i], 1)), 0.0f,
                               static_cast<float>(c(rows[i], 3)));
        // A row that was filled in has a squared length of at least 1 / 1.7², about 0.35, so this
        // small threshold cleanly tells it from the zeroed one.
        const double r1 = c(1, 0) * c(1, 0) + c(1, 1) * c(1, 1) + c(1, 2) * c(1, 2) + c(1, 3) * c(1, 3);
        const float k = r1 < 1e-7 ? 0.0f : 1.0f;
        node->SetParameter(3, k, k, k, k);
        node->SetInput(0, in);
        return node;
    }
    // Rows 0 and 3 of the clip matrix, as the library's clip reads them: it
    // fades in as (X/W)^e, invisible before `begin`, whole beyond `end`.
    NBRef<NBReflectionClip> node = NBMakeRef<NBReflectionClip>();
    node->SetParameter(0, static_cast<float>(c(0, 0)), static_cast<float>(c(0, 1)), 0.0f, static_cast<float>(c(0, 3)));
    node->SetParameter(1, static_cast<float>(c(3, 0)), static_cast<float>(c(3, 1)), 0.0f, static_cast<float>(c(3, 3)));
    // This node receives the exponent but not row 1, so the first-order fallback does not apply
    // here.
    const float e = static_cast<float>(falloffExponent);
    node->SetParameter(2, e, e, e, e);
    node->SetInput(0, in);
    return node;
}
