/*
 * Turns the motion of a transform node into rotation angles in radians. didAddToNode puts one
 * curve node into each rotation channel; these call solveNode with their number, which converts
 * the time, holds it back near the end of the behaviour and hands it to solveHelper. That helper
 * samples the node's position three times and works out the angle for the channel asked for.
 * Nothing is cached between calls: the three channels agree because each call repeats the same
 * calculation from the same channels and positions.
 */
#include <Behaviors/BasicMotion/QVSnapAlignBehavior.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVSingleChanCurveNode.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWMatrix44Parameters.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector3.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVCurveNodeParam.h>
#include <runtime/Log.h>

#include <cmath>
#include <typeinfo>

namespace {

constexpr double kSnapPi = 3.141592653589793;
constexpr double kSnapHalfPi = 1.5707963267948966;
constexpr double kSnapThreeHalvesPi = 4.71238898038469;
// Compared with squared lengths, so a step counts as motion from a length of about 0.0003.
constexpr double kSnapStill = 1e-7;

// Rounds each component through single precision, which drops the smallest differences from the
// tangent before it goes into cross products.
KWVector3<double> snapToSingle(const KWVector3<double>& v)
{
    return {double(float(v.x)), double(float(v.y)), double(float(v.z))};
}

} // namespace

QVSnapAlignBehavior::QVSnapAlignBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVChannelBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _rotationAxis = new QVChannelEnum(2, QVLocalizedString("Snap Align Behavior Rotation Axis Enum"),
                                      QVLocalizedString("Snap Align Behavior Rotation Axis"), root, kRotationAxisID, 0);
    _objectAxis = new QVChannelEnum(0, QVLocalizedString("Snap Align Behavior Object Axis Enum"),
                                    QVLocalizedString("Snap Align Behavior Object Axis"), root, kObjectAxisID, 0);
    _invertAxis =
        new QVChannelBool(false, QVLocalizedString("Snap Align Behavior Invert Axis"), root, kInvertAxisID, 0);
    _endOffset = new QVChannelDouble(0.0, QVLocalizedString("Oscillate Behavior End Frame Offset"), root,
                                     kEndOffsetID, 0);
    _rotationAxis->setKeyframable(false, false);
    _objectAxis->setKeyframable(false, false);
    _endOffset->setKeyframable(false, false);
    _endOffset->resetFlag(kQVChannelFlagInHUD, false);
    _endOffset->saveStateAsDefault();
}

QVSnapAlignBehavior::QVSnapAlignBehavior(const QVSnapAlignBehavior& source, std::uint32_t copyFlags)
    : QVChannelBehavior(source, copyFlags)
{
    // The pointers are looked up in this object's own channel tree, since those of the source
    // would tie the copy to the source's channels. _transformNode stays null until didAddToNode
    // runs, and solveHelper then returns its input.
    bindChannels();
}

QVSnapAlignBehavior::~QVSnapAlignBehavior() = default;

void QVSnapAlignBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _rotationAxis = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kRotationAxisID));
    _objectAxis = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kObjectAxisID));
    _invertAxis = dynamic_cast<QVChannelBool*>(root->getChildWithID(kInvertAxisID));
    _endOffset = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kEndOffsetID));
}

QVSnapAlignBehavior& QVSnapAlignBehavior::operator=(const QVBehavior& other)
{
    QVChannelBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVSnapAlignBehavior&>(other);
    // Only settings are taken over. _transformNode is left alone, so the target keeps working on
    // the node it was added to.
    _rotationAxis->assign(source._rotationAxis);
    _objectAxis->assign(source._objectAxis);
    _invertAxis->assign(source._invertAxis);
    _endOffset->assign(source._endOffset);
    return *this;
}

void QVSnapAlignBehavior::didAddToNode(QVSceneNode* node)
{
    // Any other kind of node leaves the pointer null and returns before the base class or a
    // channel is touched.
    _transformNode = dynamic_cast<QVTransformNode*>(node);
    if (!_transformNode)
        return;
    QVChannelBehavior::didAddToNode(node);
    QVChannelRotation3D& rotation = _transformNode->getRotationChannel();
    setAffectedChannel(&rotation);
    QVChannel* channels[] = {&rotation.getX(), &rotation.getY(), &rotation.getZ()};
    for (unsigned i = 0; i < 3; ++i) {
        // The numbers start at 1 because solveHelper tests for 1, 2 and 3; passing i unshifted
        // would give each channel the wrong angle.
        auto* curveNode = new QVSingleChanCurveNode(this, channels[i], i + 1);
        channels[i]->appendCurveProcessingNode(curveNode);
        didAddCurveNode(curveNode);
    }
}

// The first affected channel supplies the conversion. With none, the time is taken as global
// already.
CMTime QVSnapAlignBehavior::toGlobal(const CMTime& t) const
{
    const std::vector<QVChannelBase*> affected = getAffectedChannels();
    return affected.empty() || !affected.front() ? t : affected.front()->localToGlobalTime(t);
}

CMTime QVSnapAlignBehavior::lastFrame(double endOffset) const
{
    const CMTime fd = getFrameDuration();
    const KWTimeRange extent = getTimeExtent();
    // Start plus duration is the first time past the end, so one frame comes off, then the offset
    // in frames. A start of 0, 100 frames and an offset of 10 give frame 89.
    return KW_CMTimeSaferSubtract(KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(extent.start, extent.duration), fd),
                                  CMTimeMultiplyByFloat64(fd, endOffset));
}

double QVSnapAlignBehavior::solveNode(unsigned index, const CMTime& t, double, double value)
{
    CMTime g = toGlobal(t);
    if (!isActiveAtTime(g, false, true, true))
        return value;
    const CMTime fd = getFrameDuration();
    const CMTime last = lastFrame(_endOffset->getValueAsDouble(g));
    // Keeps the sample one frame ahead from going past the last frame, so the final direction is
    // held. With the last frame at 89, frame 87 stays as it is, while 88 and 95 both become 88.
    if (!(KW_CMTimeSaferAdd(g, fd) < last))
        g = KW_CMTimeSaferSubtract(last, fd);
    return solveHelper(index, g, value);
}

void QVSnapAlignBehavior::solveNode(unsigned index, QVCurveNodeParam& param)
{
    const CMTime g0 = toGlobal(param.outputStart);
    const CMTime fd = getFrameDuration();
    // The constructor makes this channel not keyframable, so one reading serves the whole batch.
    const CMTime last = lastFrame(_endOffset->getValueAsDouble(kCMTimeZero));
    CMTime g = g0;
    for (std::uint32_t i = 0; i < param.outputCount; ++i) {
        if (isActiveAtTime(g, false, true, true)) {
            // The hold works on a copy; changing g itself would upset the times of the entries
            // that follow.
            CMTime at = g;
            if (!(KW_CMTimeSaferAdd(at, fd) < last))
                at = KW_CMTimeSaferSubtract(last, fd);
            param.output[i] = solveHelper(index, at, param.input[i]);
        } else {
            param.output[i] = param.input[i];
        }
        g = KW_CMTimeSaferAdd(g, param.outputStep);
    }
}

double QVSnapAlignBehavior::solveHelper(unsigned c, const CMTime& g, double v)
{
    QVTransformNode* node = _transformNode;
    if (!node)
        return v;
    const CMTime fd = getFrameDuration();
    // The planar cases use the first and last sample. The middle one lets the three-dimensional
    // case compare two half steps and see the path bend.
    const CMTime times[3] = {g, KW_CMTimeSaferAdd(g, KW_CMTimeHalve(fd)), KW_CMTimeSaferAdd(g, fd)};
    KWVector3<double> P[3];
    auto* parent = dynamic_cast<QVTransformNode*>(node->getParent());
    for (int i = 0; i < 3; ++i) {
        node->getTranslation(&P[i], times[i]);
        // The parent is applied at the same time as the sample, so its own movement counts as
        // motion too.
        if (parent) {
            QVRenderState state(times[i]);
            parent->transform(P[i], state);
        }
    }
    const int A = _rotationAxis->getValueAsInt(kCMTimeZero);
    if (A == 3) {
        // The tangent T comes from the first half step, or from the second if the first is too
        // short. If both are, the channel keeps its value.
        const KWVector3<double> d1 = P[1] - P[0];
        const KWVector3<double> d2 = P[2] - P[1];
        KWVector3<double> T;
        if (d1.length2() < kSnapStill) {
            if (d2.length2() < kSnapStill)
                return v;
            T = d2;
        } else {
            T = d1;
        }
        T.normalize();
        T = snapToSingle(T);
        // B is square to the plane in which the path turns. Steps (1,0,0) and (1,1,0) give T =
        // (1,0,0), a change of (0,1,0) and B = (0,0,1); N = B x T is then (0,1,0), on the inner
        // side of the bend.
        KWVector3<double> B = T.cross(d2 - d1);
        if (B.length2() < kSnapStill) {
            // A straight path: the Y axis as the binormal, unless the path
            // runs along it, where Z takes its place.
            B = KWVector3<double>(0, 1, 0);
            if (B.cross(T).length2() < kSnapStill)
                B = KWVector3<double>(0, 0, 1);
        }
        B.normalize();
        KWVector3<double> N = B.cross(T);
        N.normalize();
        KWVector3<double> U = T, V = N;
        // Both choices keep U x V pointing along B, so the frame stays right-handed. Inverting
        // negates U and V together for the same reason: it is a half turn about B, not a
        // mirroring.
        if (_objectAxis->getValueAsInt(g) == 1) {
            U = -N;
            V = T;
        }
        if (_invertAxis->getValueAsDouble(g) != 0) {
            U = -U;
            V = -V;
        }
        KWMatrix44Tmpl<double> m;
        for (int r = 0; r < 3; ++r) {
            m(r, 0) = U[r];
            m(r, 1) = V[r];
            m(r, 2) = B[r];
        }
        KWMatrix44Parameters<double> params;
        // The three angles only make sense together and in this order; each call takes one of them
        // from the same decomposition.
        params.rotationOrder = kRotationOrderZXY;
        if (!m.getTransformation(params))
            rt::Log::debug("QVSnapAlignBehavior: rotation decomposition failed");
        switch (c) {
        case 1:
            return params.rotationX;
        case 2:
            return params.rotationY;
        case 3:
            return params.rotationZ;
        default:
            return v;
        }
    }
    // In the planar cases X and Y get fixed angles that set up the plane, even without motion, and
    // Z carries the direction.
    const int O = _objectAxis->getValueAsInt(g);
    if (A == 2 && c != 3)
        return 0;
    double x = 0, y = 0;
    if (A == 0) {
        if (c == 1)
            return 0;
        if (c == 2)
            return kSnapHalfPi;
        // A quarter turn about Y takes the node's X axis to -Z, so the angle is measured from -Z
        // towards Y.
        x = -(P[2].z - P[0].z);
        y = P[2].y - P[0].y;
    } else if (A == 1) {
        if (c == 1)
            return -kSnapHalfPi;
        if (c == 2)
            return kSnapHalfPi;
        x = P[2].x - P[0].x;
        y = -(P[2].z - P[0].z);
    } else if (A == 2) {
        x = P[2].x - P[0].x;
        y = P[2].y - P[0].y;
    }
    // Only Z gets this far. Both differences over the frame must be small for it to keep its
    // value.
    if (std::fabs(x) < 0.01 && std::fabs(y) < 0.01)
        return v;
    // For axis 2, a move of (1, 1) gives a quarter of pi. With object axis 0 that is the result;
    // otherwise a quarter turn comes off, giving minus a quarter of pi, which points the node's Y
    // axis along the move.
    double phi = std::atan2(y, x);
    if (_invertAxis->getValueAsDouble(g) != 0)
        phi -= kSnapPi;
    if (A == 0) {
        // Three quarters of a turn forward is the same direction as a quarter turn back.
        if (O != 0)
            phi += kSnapThreeHalvesPi;
    } else if (A == 1) {
        // The fixed X and Y angles of this case shift the zero direction by a quarter turn, which
        // is taken off here; the other object axis needs one more.
        return O == 0 ? phi - kSnapHalfPi : phi - kSnapPi;
    } else if (A == 2) {
        if (O != 0)
            return phi - kSnapHalfPi;
    }
    return phi;
}
