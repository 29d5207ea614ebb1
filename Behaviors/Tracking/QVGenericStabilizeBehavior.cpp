/*
 * Turns analysed image motion into corrections for a transform node's position, scale and z
 * rotation. didAddToNode hooks five channels. The batch solveNode resolves the source objects once
 * for the thread, then runs the per-sample solveNode, which combines the correcting motion from
 * getMotion with the zoom and shift from fitValues. getMotion reads the quenvar tracker's motion
 * vectors and, where point tracks exist, replaces its result with one built from them. If the
 * source is another stabilize behavior, its analysis, mode and smoothing are used. The fit is
 * cached under _fitLock until didSetTrackerSource drops it.
 */
#include "QVGenericStabilizeBehavior.h"

#include "QVAnalyseMotionBehavior.h"
#include "QVGenericStabilizeCurveNode.h"
#include "QVQuenvarTracker.h"
#include "QVTrack.h"
#include "QVTracewiseTracker.h"
#include "QVTrackingTime.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChanTrackerMixedRefWithPicker.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/RenderEngine/QVRenderManager.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelScale.h>
#include <paramlink/QVChannelScale3D.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVCurveNodeParam.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <typeinfo>

namespace {

constexpr std::uint64_t kGSHidden = 0x2;
// Contains the kGSHidden bit, so setting this mask sets that bit too, and a channel reset with it
// has to have its hidden state decided again afterwards.
constexpr std::uint64_t kGSLocked = 0x400002;
constexpr double kGSTiny = 1e-7;

enum { kTx = 0, kTy, kRot, kSx, kSy };

/// The decomposition of a row-major 3 × 3 transform into tx, ty, rotation,
/// sx, sy.
std::array<double, 5> gsDecompose(const std::array<double, 9>& m)
{
    // The third column holds the translation. The 2 × 2 part is read as rotation times scale, so
    // any shear in it is dropped.
    std::array<double, 5> d{m[2], m[5], 0, 0, 0};
    const double sx = std::sqrt(m[0] * m[0] + m[3] * m[3]);
    d[kSx] = sx;
    if (sx != 0) {
        d[kRot] = std::atan2(m[3] / sx, m[0] / sx);
        // The determinant over sx, which keeps the sign: a mirrored matrix gives a negative sy.
        // For m[0] = 0, m[1] = -2, m[3] = 2, m[4] = 0, sx is 2, the rotation is a quarter turn and
        // sy is (0 + 4) / 2 = 2.
        d[kSy] = (m[4] * m[0] - m[1] * m[3]) / sx;
    } else {
        // With a collapsed first column the rotation has to come from the second, which is (-sin,
        // cos) times sy. If that is zero as well, the rotation is 0.
        const double sy = std::sqrt(m[1] * m[1] + m[4] * m[4]);
        d[kSy] = sy;
        d[kRot] = sy != 0 ? std::atan2(-m[1] / sy, m[4] / sy) : 0;
    }
    return d;
}

void gsWrite(double* out, double value)
{
    // A null output means the caller doesn't want that component, which lets getMotion be asked
    // for a single value.
    if (out)
        *out = value;
}

/// The source objects a batch solve resolved once for its whole request (a
/// reference channel's object is looked up in the scene on every read).
struct GSBatchSources {
    const QVGenericStabilizeBehavior* behavior;
    QVObjectManipulator* source;
    // The entry that was current when this one was pushed. Entries live on the stack of the batch
    // solveNode and form a list searched from the innermost outwards, so nested solves can still
    // find the outer ones.
    GSBatchSources* outer;
    QVSceneNode* tracewiseSource = nullptr;
    QVSceneNode* quenvarSource = nullptr;
};
// One list head per thread, so render threads solving at the same time don't see each other's
// entries and need no lock here. Null outside a batch solve.
thread_local GSBatchSources* tGSBatch = nullptr;

QVObjectManipulator* gsSourceOf(const QVGenericStabilizeBehavior* behavior)
{
    // Inside a batch the source resolved at its start is returned, even if it is null. A behavior
    // without an entry falls back to the live lookup.
    for (GSBatchSources* b = tGSBatch; b; b = b->outer)
        if (b->behavior == behavior)
            return b->source;
    return behavior->getSourceObject();
}

GSBatchSources* gsBatchOf(const QVGenericStabilizeBehavior* behavior)
{
    for (GSBatchSources* b = tGSBatch; b; b = b->outer)
        if (b->behavior == behavior)
            return b;
    return nullptr;
}

QVSceneNode* gsTracewiseSourceOf(QVGenericStabilizeBehavior* behavior)
{
    // An entry counts even when its tracker source is null, so the fallback is taken just for
    // behaviors that have no entry at all.
    if (GSBatchSources* b = gsBatchOf(behavior))
        return b->tracewiseSource;
    return behavior->getTracewiseTracker()->getTrackerSource();
}

QVSceneNode* gsQuenvarSourceOf(QVGenericStabilizeBehavior* behavior)
{
    if (GSBatchSources* b = gsBatchOf(behavior))
        return b->quenvarSource;
    return behavior->getQuenvarTracker()->getTrackerSource();
}

void gsShow(QVChannelBase* channel, bool show)
{
    if (!channel)
        return;
    if (show)
        channel->resetFlag(kGSHidden, true);
    else
        channel->setFlag(kGSHidden);
}

} // namespace

QVGenericStabilizeBehavior::QVGenericStabilizeBehavior(QVFactory* factory, const KWString& name,
                                                       std::uint32_t objectID)
    : QVTransformationTrackerBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _mode = new QVChannelEnum(1, QVLocalizedString("Stabilize Parameter Mode"),
                              QVLocalizedString("Stabilize Behavior Mode"), root, kModeID, 0);
    _useMask = new QVChannelBool(false, QVLocalizedString("Stabilize Behavior Use Mask"), root, kUseMaskID, 0x10002);
    _translationSmooth = new QVChannelDouble(2.5, QVLocalizedString("Stabilize Behavior Translation Smooth"), root,
                                             kTranslationSmoothID, 0);
    _rotationSmooth = new QVChannelDouble(2.5, QVLocalizedString("Stabilize Behavior Rotation Smooth"), root,
                                          kRotationSmoothID, 0);
    _scaleSmooth =
        new QVChannelDouble(0.0, QVLocalizedString("Stabilize Behavior Scale Smooth"), root, kScaleSmoothID, 0);
    _borders = new QVChannelEnum(1, QVLocalizedString("Stabilize Parameter Border"),
                                 QVLocalizedString("Stabilize Behavior Border"), root, kBordersID, 0);
    _quality = new QVChannelEnum(1, QVLocalizedString("Stabilize Parameter Quality"),
                                 QVLocalizedString("Stabilize Behavior Quality"), root, kQualityID, 0);
    getTypeChannel()->setFlag(kGSHidden);
    getTypeChannel()->saveStateAsDefault();
    // didAddToNode makes the node that carries the behavior its own source, which this setting has
    // to permit.
    getSourceChannel()->setAllowsSameSceneNode(true);
    for (QVChannelDouble* smooth : {_translationSmooth, _rotationSmooth, _scaleSmooth}) {
        smooth->setMin(0);
        smooth->setMax(5);
        smooth->setSliderMin(0);
        smooth->setSliderMax(5);
        // The smoothing getters read these channels at time zero, so one value must hold for the
        // whole clip.
        smooth->setKeyframable(false, false);
    }
    createTrackers(2);
    {
        KWLockGuard guard(_fitLock);
        // Scale 1 and shift 0 are the neutral fit. With _fitComputed false, the next fitValues
        // call that needs a fit runs computeCropRect.
        _fitScale = 1;
        _fitComputed = false;
        _fitTransX = _fitTransY = 0;
    }
    _expectedLastTrackID = -1;
}

QVGenericStabilizeBehavior::QVGenericStabilizeBehavior(const QVGenericStabilizeBehavior& other,
                                                       std::uint32_t copyFlags)
    : QVTransformationTrackerBehavior(other, copyFlags)
{
    // The member pointers must refer to this object's own channels, so they are looked up by ID in
    // its root folder rather than copied from the other object.
    bindChannels();
    createTrackersAndCopy(2, other);
    getSourceChannel()->setAllowsSameSceneNode(true);
    if (this != &other) {
        // Both locks are held so that scale, shift and the computed flag are taken over as one
        // matching set.
        KWLockGuard mine(_fitLock);
        KWLockGuard theirs(other._fitLock);
        _fitScale = other._fitScale;
        _fitTransX = other._fitTransX;
        _fitTransY = other._fitTransY;
        _fitComputed = other._fitComputed.load();
    }
    _expectedLastTrackID = other._expectedLastTrackID;
}

QVGenericStabilizeBehavior::~QVGenericStabilizeBehavior() = default;

void QVGenericStabilizeBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    // The cast gives null if the ID is missing or belongs to a channel of another type. The IDs
    // must therefore stay the same as those used in the constructor.
    _mode = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kModeID));
    _useMask = dynamic_cast<QVChannelBool*>(root->getChildWithID(kUseMaskID));
    _translationSmooth = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kTranslationSmoothID));
    _rotationSmooth = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kRotationSmoothID));
    _scaleSmooth = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kScaleSmoothID));
    _borders = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kBordersID));
    _quality = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kQualityID));
}

QVGenericStabilizeBehavior& QVGenericStabilizeBehavior::operator=(const QVBehavior& other)
{
    QVTransformationTrackerBehavior::operator=(other);
    // A reference cast, so assigning from a behavior of another class throws std::bad_cast, after
    // the base part has already been assigned.
    const auto& source = dynamic_cast<const QVGenericStabilizeBehavior&>(other);
    // Self-assignment has to leave before the two guards below, which would otherwise take the
    // same lock twice.
    if (this == &source)
        return *this;
    _borders->assign(source._borders);
    _useMask->assign(source._useMask);
    _translationSmooth->assign(source._translationSmooth);
    _rotationSmooth->assign(source._rotationSmooth);
    _scaleSmooth->assign(source._scaleSmooth);
    _mode->assign(source._mode);
    _quality->assign(source._quality);
    {
        KWLockGuard mine(_fitLock);
        KWLockGuard theirs(source._fitLock);
        _fitScale = source._fitScale;
        _fitTransX = source._fitTransX;
        _fitTransY = source._fitTransY;
        _fitComputed = source._fitComputed.load();
    }
    _expectedLastTrackID = source._expectedLastTrackID;
    return *this;
}

// --- Settings ----------------------------------------------------------------------------------

QVGenericStabilizeBehavior* QVGenericStabilizeBehavior::getSettingsSource()
{
    auto* source = dynamic_cast<QVGenericStabilizeBehavior*>(gsSourceOf(this));
    // Returns this when the source is empty, is the behavior itself or is not a stabilize
    // behavior. The getters below rely on that: a result other than this means they should
    // delegate.
    return source && source != this ? source : this;
}

QVTrackerBehavior* QVGenericStabilizeBehavior::getAnalysingOwner()
{
    // Wider than getSettingsSource: any tracker behavior can supply the analysis, even one without
    // stabilize settings. Without such a source the behavior uses its own trackers.
    auto* source = dynamic_cast<QVTrackerBehavior*>(gsSourceOf(this));
    return source ? source : this;
}

double QVGenericStabilizeBehavior::getTranslationSmoothValue()
{
    QVGenericStabilizeBehavior* s = getSettingsSource();
    // The call on the source repeats the same test there, so a chain is followed to its last
    // behavior: if A points to B and B to C, A gets C's value.
    return s != this ? s->getTranslationSmoothValue() : _translationSmooth->getValueAsDouble(kCMTimeZero);
}

double QVGenericStabilizeBehavior::getRotationSmoothValue()
{
    QVGenericStabilizeBehavior* s = getSettingsSource();
    return s != this ? s->getRotationSmoothValue() : _rotationSmooth->getValueAsDouble(kCMTimeZero);
}

double QVGenericStabilizeBehavior::getScaleSmoothValue()
{
    QVGenericStabilizeBehavior* s = getSettingsSource();
    return s != this ? s->getScaleSmoothValue() : _scaleSmooth->getValueAsDouble(kCMTimeZero);
}

int QVGenericStabilizeBehavior::getStabilizeMode()
{
    QVGenericStabilizeBehavior* s = getSettingsSource();
    return s != this ? s->getStabilizeMode() : _mode->getValueAsInt(kCMTimeZero);
}

bool QVGenericStabilizeBehavior::applyToPosition()
{
    QVGenericStabilizeBehavior* s = getSettingsSource();
    // Unlike mode and smoothing, the apply switches, the axis and the borders are delegated only
    // if useOwnSettings() is false. It returns true in this class, so the behavior's own channels
    // decide.
    return s != this && !useOwnSettings() ? s->applyToPosition() : QVTransformationTrackerBehavior::applyToPosition();
}

bool QVGenericStabilizeBehavior::applyToScale()
{
    QVGenericStabilizeBehavior* s = getSettingsSource();
    return s != this && !useOwnSettings() ? s->applyToScale() : QVTransformationTrackerBehavior::applyToScale();
}

bool QVGenericStabilizeBehavior::applyToRotation()
{
    QVGenericStabilizeBehavior* s = getSettingsSource();
    return s != this && !useOwnSettings() ? s->applyToRotation() : QVTransformationTrackerBehavior::applyToRotation();
}

int QVGenericStabilizeBehavior::getAxis()
{
    QVGenericStabilizeBehavior* s = getSettingsSource();
    return s != this && !useOwnSettings() ? s->getAxis() : getAxisChannel()->getValueAsInt(kCMTimeZero);
}

int QVGenericStabilizeBehavior::getBorders()
{
    QVGenericStabilizeBehavior* s = getSettingsSource();
    // Delegated borders count only when both behaviors have the same owner; otherwise the result
    // is 0, the setting for which fitValues computes a fit.
    if (s != this && !useOwnSettings())
        return s->getOwner() == getOwner() ? s->getBorders() : 0;
    return _borders->getValueAsInt(kCMTimeZero);
}

// True means that solveNode adds the motion to the channel value and multiplies by the scale.
// getMotion already returns the correcting direction, so no further sign change is needed.
bool QVGenericStabilizeBehavior::shouldInvert() { return true; }
bool QVGenericStabilizeBehavior::useOwnSettings() { return true; }
void QVGenericStabilizeBehavior::updateCropRect() {}
bool QVGenericStabilizeBehavior::needsToObserve() { return true; }
bool QVGenericStabilizeBehavior::canRemoveTracks() { return true; }

// --- Analysis state ----------------------------------------------------------------------------

bool QVGenericStabilizeBehavior::wasAnalyzed()
{
    QVTrackerBehavior* owner = getAnalysingOwner();
    // Either kind of data is enough: motion vectors in the quenvar tracker, or one track whose x
    // or y curve has at least two keyframes. A track with a single keyframe holds a position but
    // no motion.
    if (owner->getQuenvarTracker() && owner->getQuenvarTracker()->hasMotionVectors())
        return true;
    if (QVTracewiseTracker* tracker = owner->getTracewiseTracker()) {
        // Solves run on render threads while the list may change.
        std::lock_guard<KWMutex> lock(tracker->getMutex());
        for (QVTrack* track : tracker->getTracks())
            if (QVChannelPosition3D* res = tracker->getTrackResultChan(track))
                if (res->getX().getNumberOfKeyframes() > 1 || res->getY().getNumberOfKeyframes() > 1)
                    return true;
    }
    return false;
}

bool QVGenericStabilizeBehavior::isAnalyzing()
{
    QVTrackerBehavior* owner = getAnalysingOwner();
    // A tracker that is missing counts as stopped. getMotion and solveNode use this to stay away
    // from results that are still being filled in.
    if (owner->getQuenvarTracker() && !owner->getQuenvarTracker()->isStopped())
        return true;
    return owner->getTracewiseTracker() && !owner->getTracewiseTracker()->isStopped();
}

bool QVGenericStabilizeBehavior::hasTrackAtTime(const CMTime& t)
{
    QVTracewiseTracker* tracker = getAnalysingOwner()->getTracewiseTracker();
    if (!tracker)
        return false;
    std::lock_guard<KWMutex> lock(tracker->getMutex());
    for (QVTrack* track : tracker->getTracks()) {
        QVChannelPosition3D* res = tracker->getTrackResultChan(track);
        if (!res)
            continue;
        QVChannel& x = res->getX();
        if (x.hasKeypointAt(t))
            return true;
        // Both calls move their argument along the curve, so each needs its own copy of t. With no
        // keypoint at t, there must be one on either side: for keypoints at 1 s and 3 s, 2 s
        // passes and 4 s does not, so a track isn't extended beyond its ends. One matching track
        // is enough, and the x curve stands for y too.
        CMTime next = t, previous = t;
        if (x.getCurve() && x.getCurve()->nextKeypoint(next) && x.getCurve()->previousKeypoint(previous))
            return true;
    }
    return false;
}

// --- Motion ------------------------------------------------------------------------------------

std::array<double, 9> QVGenericStabilizeBehavior::transformAt(QVTrackerBehavior* owner, const CMTime& u)
{
    QVQuenvarTracker* quenvar = owner->getQuenvarTracker();
    // Any mode but 0 asks for stabilized motion and passes the apply switches as flags. Mode 0
    // smooths, and a switched-off component is passed as an amount of 0. The settings are those of
    // this object, while the data is the owner's; the owner must have a quenvar tracker, which
    // decompose checks first.
    if (getStabilizeMode() != 0)
        return quenvar->getStabilizedMotion(u, applyToPosition(), applyToRotation(), applyToScale(), false);
    return quenvar->getSmoothMotion(u, applyToPosition() ? getTranslationSmoothValue() : 0,
                                    applyToRotation() ? getRotationSmoothValue() : 0,
                                    applyToScale() ? getScaleSmoothValue() : 0);
}

bool QVGenericStabilizeBehavior::decompose(QVTrackerBehavior* owner, const CMTime& u, std::array<double, 5>& out)
{
    QVQuenvarTracker* quenvar = owner->getQuenvarTracker();
    // On false, out is left untouched, so getMotion can try neighbouring times or keep its
    // defaults.
    if (!quenvar || !quenvar->hasMotionVectorsAt(u))
        return false;
    out = gsDecompose(transformAt(owner, u));
    return true;
}

void QVGenericStabilizeBehavior::getMotion(const CMTime& t, double* tx, double* ty, double* rotation, double* sx,
                                           double* sy, double* aspect)
{
    // Motion, trackers and analysis state are taken from the settings source, while the apply
    // switches for the point tracks further down are this behavior's own. Outputs are written only
    // if there is data for them, so callers must preset neutral values: 0 for translation and
    // rotation, 1 for scale.
    QVGenericStabilizeBehavior* s = getSettingsSource();
    double* outs[5] = {tx, ty, rotation, sx, sy};
    const auto writeAll = [&](const std::array<double, 5>& d) {
        for (int i = 0; i < 5; ++i)
            gsWrite(outs[i], d[std::size_t(i)]);
    };
    auto* image = dynamic_cast<QVImageElement*>(gsTracewiseSourceOf(s));
    if (!image)
        return;
    CMTime a = t, b = t;
    double f = 0;
    // Gives two tracking times around t and the fraction f between them. With a = 1.00 s, b = 1.04
    // s and f = 0.5, tt becomes 1.02 s. A fraction that isn't finite is replaced by 0, so tt falls
    // on a.
    image->globalToTrackingTime(t, &a, &b, &f);
    if (!std::isfinite(f))
        f = 0;
    const CMTime tt = KW_CMTimeSaferAdd(a, CMTimeMultiplyByFloat64(KW_CMTimeSaferSubtract(b, a), f));
    const QVScene* scene = s->getOwnerScene();
    const CMTime fd = scene ? scene->getFrameDuration() : kCMTimeZero;
    const bool analysing = s->isAnalyzing();
    QVQuenvarTracker* quenvar = s->getQuenvarTracker();
    if (quenvar && quenvar->hasMotionVectors() && !analysing) {
        std::array<double, 5> d{};
        // Vectors stored exactly at tt are used as they are; the work below is for times that fall
        // between analysed samples.
        if (s->decompose(s, tt, d)) {
            writeAll(d);
        } else {
            // No fraction was given, yet a itself may lie inside a frame. g is its position in
            // that frame, from 0 to 1, and a, b and f are rebuilt around the frame grid. The
            // duration test keeps the division by fd valid.
            if (std::fabs(f) < kGSTiny && CMTimeGetSeconds(fd) > 0) {
                const CMTime x = KW_CMTimeSaferSubtract(b, a);
                const CMTime floorA = KW_CMTimeFloorToSampleDuration(a, fd);
                const double g = CMTimeGetSeconds(KW_CMTimeSaferSubtract(a, floorA)) / CMTimeGetSeconds(fd);
                const CMTime half = KW_CMTimeHalve(fd);
                // A step of one frame: with fd = 0.04 s and a = 0.05 s, floorA is 0.04 and g is
                // 0.25, so the samples become 0.04 and 0.08 with f = 0.25. b must be set after a,
                // since it is built from the new a.
                if (CMTimeCompare(x, fd) == 0) {
                    f = g;
                    a = floorA;
                    b = KW_CMTimeSaferAdd(a, fd);
                } else if (CMTimeCompare(x, half) == 0) {
                    // Fields: the first half of a frame lies between its two
                    // fields, the second half between its second field and
                    // the next frame's first.
                    if (g < 0.5) {
                        // Within a half frame the fraction is stretched back to 0 to 1: g = 0.25
                        // gives f = 0.5 between the first field and the second. In the other half,
                        // g = 0.75 also gives 0.5. At exactly 0.5, a already lies on the second
                        // field and nothing changes.
                        f = 2 * g;
                        a = floorA;
                        b = KW_CMTimeSaferAdd(a, half);
                    } else if (g > 0.5) {
                        f = 2 * (g - 0.5);
                        a = KW_CMTimeSaferAdd(floorA, half);
                        b = KW_CMTimeSaferAdd(a, half);
                    }
                }
            }
            std::array<double, 5> da{}, db{};
            const bool hasA = s->decompose(s, a, da), hasB = s->decompose(s, b, db);
            if (hasA && hasB) {
                // f is already the fraction from A to B, whatever B − A is
                // (a field apart for interlaced footage).
                std::array<double, 5> mix{};
                for (std::size_t i = 0; i < 5; ++i)
                    mix[i] = da[i] + (db[i] - da[i]) * f;
                // If only one neighbour has vectors, it is used without blending. If neither has,
                // the outputs keep what the caller put in them.
                writeAll(mix);
            } else if (hasA) {
                writeAll(da);
            } else if (hasB) {
                writeAll(db);
            }
        }
    }
    // Without point-track data at this time, the result written above stands. Otherwise the code
    // below overwrites each output with a value that combines both sources.
    if (!hasTrackAtTime(tt) || analysing)
        return;
    // An in-out value, adjusted just for point tracks. With a pixel aspect of 2, an incoming 0.5
    // is exactly its inverse and is set to 1, while an incoming 1 becomes 2.
    if (aspect) {
        const double p = image->getPixelAspectRatio();
        *aspect = std::fabs(*aspect - 1 / p) < kGSTiny ? 1 : *aspect * p;
    }
    const CMTime o = s->getRootChannel()->getTimeOffset();
    QVTracewiseTracker* tracker = s->getTracewiseTracker();
    const int n = tracker->getNumberOfTracks();
    CMTime ref = kCMTimeZero;
    double ox = 0, oy = 0;
    // Curves are read directly at times without the root channel's offset, so it is subtracted
    // here. The getValueAsDouble calls below take tt itself, and the reference time gets the
    // offset added back before it is used on the motion vectors.
    const CMTime now = KW_CMTimeSaferSubtract(tt, o);
    if (n > 0 && applyToPosition()) {
        QVTrack* track = tracker->getTrack(0);
        ref = tracker->getTrackReferenceTime(track);
        QVChannelPosition3D* res = tracker->getTrackResultChan(track);
        const double xr = res->getX().getCurveValue(ref, true), yr = res->getY().getCurveValue(ref, true);
        const double xt = res->getX().getCurveValue(now, true), yt = res->getY().getCurveValue(now, true);
        // The first track alone gives the translation, negated to cancel the movement since its
        // reference time: x = 100 then and 130 now gives -30.
        ox = -(xt - xr);
        oy = -(yt - yr);
    }
    double k = 0, q = 1;
    // Scale and rotation need the line between two points, so a second track is required. The
    // reference time is read again because the position branch may have been skipped.
    if (n >= 2 && (applyToRotation() || applyToScale())) {
        QVTrack* t0 = tracker->getTrack(0);
        QVTrack* t1 = tracker->getTrack(1);
        ref = tracker->getTrackReferenceTime(t0);
        QVChannelPosition3D* r0 = tracker->getTrackResultChan(t0);
        QVChannelPosition3D* r1 = tracker->getTrackResultChan(t1);
        if (r0 && r1 && r0->getX().getNumberOfKeyframes() && r1->getX().getNumberOfKeyframes()) {
            const KWVector2<double> a0(r0->getX().getCurveValue(ref, true), r0->getY().getCurveValue(ref, true));
            const KWVector2<double> b0(r1->getX().getCurveValue(ref, true), r1->getY().getCurveValue(ref, true));
            const KWVector2<double> a1(r0->getX().getValueAsDouble(tt), r0->getY().getValueAsDouble(tt));
            const KWVector2<double> b1(r1->getX().getValueAsDouble(tt), r1->getY().getValueAsDouble(tt));
            if (applyToScale()) {
                const double d0 = std::hypot(b0.x - a0.x, b0.y - a0.y);
                const double d1 = std::hypot(b1.x - a1.x, b1.y - a1.y);
                // Tracks that meet now (d1 = 0) give no scale.
                q = std::fabs(d0 - d1) < kGSTiny || d1 < kGSTiny ? 1 : d0 / d1;
            }
            // A line has a direction only if its end points differ, at the reference time as well
            // as now. Otherwise k stays 0.
            if (applyToRotation() && !(a0.x == b0.x && a0.y == b0.y) && !(a1.x == b1.x && a1.y == b1.y))
                k = -tracker->getRotationFromPoints(a0, b0, a1, b1);
        }
    }
    // Tracks measure change since their reference time. The quenvar motion at that time, if there
    // is any, is the starting point they are applied to; without it the start is the identity.
    std::array<double, 5> u{0, 0, 0, 1, 1};
    const CMTime at = KW_CMTimeSaferAdd(ref, o);
    std::array<double, 5> du{};
    if (quenvar && s->decompose(s, at, du))
        u = du;
    // Translation and rotation add to the starting point, while scale multiplies it.
    gsWrite(tx, ox + u[kTx]);
    gsWrite(ty, oy + u[kTy]);
    gsWrite(rotation, k + u[kRot]);
    gsWrite(sx, u[kSx] * q);
    gsWrite(sy, q * u[kSy]);
}

void QVGenericStabilizeBehavior::refreshMotionVectors(const CMTime& t)
{
    // With no outputs the results are discarded; what remains is the effect of having queried the
    // trackers for that time.
    getMotion(t, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void QVGenericStabilizeBehavior::computeCropRect()
{
    // Must be called with _fitLock held, as fitValues does, because it writes the scale and both
    // shifts.
    QVGenericStabilizeBehavior* s = getSettingsSource();
    auto* image = dynamic_cast<QVImageElement*>(s->getTracewiseTracker()->getTrackerSource());
    if (!image) {
        _fitScale = 1;
        // Left uncomputed on purpose of the next call: once an image source is there, the fit is
        // worked out then.
        _fitComputed = false;
        _fitTransX = _fitTransY = 0;
        return;
    }
    // The visible area in fractions of the frame, starting with all of it. The quenvar crop and
    // each tracked frame can only narrow it from here.
    double left = 0, bottom = 0, right = 1, top = 1;
    const KWTimeRange range = s->getTracewiseTracker()->getTrackerTimeRange();
    KWRect<double> bounds(0, 0, -1, -1);
    image->getBounds(&bounds, QVRenderState(range.start));
    // One fit serves the whole range, so later solves end here until didSetTrackerSource clears
    // the flag. The counter below therefore counts real computations, not calls.
    if (_fitComputed)
        return;
    ++_cropComputations;
    getMotion(range.start, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (s->getQuenvarTracker())
        s->getQuenvarTracker()->getCropRect(left, bottom, right, top);
    const double w = bounds.width, h = bounds.height;
    if (getTracewiseTracker()->getNumberOfTracks() > 0 && w > 0 && h > 0) {
        const CMTime fd = getFrameDuration();
        const CMTime end = KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(range.start, range.duration), fd);
        // A frame duration of zero would never advance t, so the loop is entered only with a
        // positive one.
        if (CMTimeGetSeconds(fd) > 0)
            for (CMTime t = range.start; CMTimeCompare(t, end) < 0; t = KW_CMTimeSaferAdd(t, fd)) {
                // hasTrackAtTime expects tracking time, while getMotion takes the global time and
                // converts it itself. That is why t is converted here but passed on unchanged
                // below.
                if (!hasTrackAtTime(QVTrackingTimeOf(image, t)))
                    continue;
                double tx = 0, ty = 0, r = 0, sx = 1, sy = 1;
                s->getMotion(t, &tx, &ty, &r, &sx, &sy, nullptr);
                const double c = std::cos(r), sn = std::sin(r);
                const double xs[4] = {bounds.x, bounds.x + w, bounds.x + w, bounds.x};
                const double ys[4] = {bounds.y, bounds.y, bounds.y + h, bounds.y + h};
                std::array<double, 4> nx{}, ny{};
                for (int i = 0; i < 4; ++i) {
                    // Each corner is scaled, rotated, then shifted, the order gsDecompose assumes.
                    // Adding 0.5 after the division maps coordinates centred on zero to the range
                    // 0 to 1.
                    const double X = tx + c * sx * xs[i] - sn * sy * ys[i];
                    const double Y = ty + sn * sx * xs[i] + c * sy * ys[i];
                    nx[std::size_t(i)] = X / w + 0.5;
                    ny[std::size_t(i)] = Y / h + 0.5;
                }
                std::sort(nx.begin(), nx.end());
                std::sort(ny.begin(), ny.end());
                // After sorting, the two middle values are the inner edges. For a frame 100 wide
                // from -50 to 50, shifted by 10, the values are 0.1, 0.1, 1.1, 1.1, so left
                // becomes 0.1 and right stays at 1.
                left = std::max(left, nx[1]);
                bottom = std::max(bottom, ny[1]);
                right = std::min(right, nx[2]);
                top = std::min(top, ny[2]);
            }
    }
    _fitComputed = true;
    const double dx = std::fabs(right - left), dy = std::fabs(top - bottom);
    // The larger ratio is taken so that the visible area fills the frame in both directions. With
    // 0.1 to 1 across and the full height, dx is 0.9 and the scale about 1.11. An area with almost
    // no width or height gives 1 instead of a huge zoom.
    _fitScale = dx < kGSTiny || dy < kGSTiny ? 1 : std::max(1 / dx, 1 / dy);
    // Moves the centre of the visible area to the middle, enlarged by the zoom. In the same
    // example, 1.11 × (1 - 1.1) × 100 × 0.5 is about -5.6.
    _fitTransX = _fitScale * (1 - (left + right)) * w * 0.5;
    _fitTransY = _fitScale * (1 - (bottom + top)) * h * 0.5;
}

void QVGenericStabilizeBehavior::fitValues(double& scale, double& tx, double& ty)
{
    scale = 1;
    tx = ty = 0;
    // Any border setting but 0 keeps the neutral fit and skips the crop computation.
    if (getBorders() != 0)
        return;
    // Held over the computation and the reads, so a second thread waits for the first result and
    // gets three values that belong together.
    KWLockGuard guard(_fitLock);
    computeCropRect();
    scale = _fitScale;
    tx = _fitTransX;
    ty = _fitTransY;
}

double QVGenericStabilizeBehavior::getFitScale(const CMTime&)
{
    // The time is ignored because a single fit covers the whole range.
    double s, x, y;
    fitValues(s, x, y);
    return s;
}

double QVGenericStabilizeBehavior::getFitTransX(const CMTime&)
{
    double s, x, y;
    fitValues(s, x, y);
    return x;
}

double QVGenericStabilizeBehavior::getFitTransY(const CMTime&)
{
    double s, x, y;
    fitValues(s, x, y);
    return y;
}

// --- Tracker and source maintenance --------------------------------------------------------------

void QVGenericStabilizeBehavior::didAddToNode(QVSceneNode* node)
{
    // Calls the QVChannelBehavior version by name, then adds the curve nodes itself. These are the
    // five channels that the per-sample solveNode tells apart by their parent and ID.
    QVChannelBehavior::didAddToNode(node);
    auto* transform = dynamic_cast<QVTransformNode*>(node);
    if (!transform)
        return;
    QVChannelPosition3D& position = transform->getPositionChannel();
    QVChannelScale3D& scale = transform->getScaleChannel();
    for (QVChannel* channel : {static_cast<QVChannel*>(&position.getX()), static_cast<QVChannel*>(&position.getY()),
                               static_cast<QVChannel*>(&scale.getX()), static_cast<QVChannel*>(&scale.getY()),
                               static_cast<QVChannel*>(&transform->getRotationChannel().getZ())}) {
        auto* curveNode = new QVGenericStabilizeCurveNode(this, channel);
        channel->appendCurveProcessingNode(curveNode);
        didAddCurveNode(curveNode);
    }
    setAffectedChannel(&transform->getTransformFolder());
    // A node that isn't a group becomes its own source by default if it is already in a scene.
    // didSetTrackerSource is then called directly so that the trackers receive it.
    if (!dynamic_cast<QVGroup*>(node) && node->getScene()) {
        getSourceChannel()->setObject(node, false);
        didSetTrackerSource();
    }
}

void QVGenericStabilizeBehavior::didSetTrackerSource()
{
    {
        KWLockGuard guard(_fitLock);
        // The fit was measured on the previous source, so it is dropped before the new one is
        // looked at.
        _fitScale = 1;
        _fitTransX = _fitTransY = 0;
        _fitComputed = false;
    }
    QVObjectManipulator* source = getSourceObject();
    if (dynamic_cast<QVTrackerBehavior*>(source)) {
        if (auto* other = dynamic_cast<QVGenericStabilizeBehavior*>(source); other && other != this) {
            // Since useOwnSettings() is true, these settings aren't looked up in the source while
            // solving. They are copied once here, so the behavior starts out matching its source
            // and can be changed independently afterwards.
            _mode->setValue(kCMTimeZero, other->_mode->getValueAsInt(kCMTimeZero));
            _borders->setValue(kCMTimeZero, other->_borders->getValueAsInt(kCMTimeZero));
            // The qualified call reads the source's own switch and bypasses its override, which
            // might delegate further.
            getApplyPositionChannel()->setValue(kCMTimeZero, other->QVTransformationTrackerBehavior::applyToPosition());
            getApplyScaleChannel()->setValue(kCMTimeZero, other->QVTransformationTrackerBehavior::applyToScale());
            getApplyRotationChannel()->setValue(kCMTimeZero, other->QVTransformationTrackerBehavior::applyToRotation());
        }
        // The trackers keep the source they had, because the analysis is now read from the other
        // behavior.
        return;
    }
    auto* image = dynamic_cast<QVImageElement*>(source);
    // A source that isn't an image element arrives here as null, and both trackers are given that
    // null.
    getQuenvarTracker()->setTrackerSource(image);
    getTracewiseTracker()->setTrackerSource(image);
}

void QVGenericStabilizeBehavior::updateTrackerFlags()
{
    QVTransformationTrackerBehavior::updateTrackerFlags();
    getQuenvarTracker()->setHighQuality(_quality->getValueAsInt(kCMTimeZero) == 1);
    getQuenvarTracker()->setMaskEnabled(_useMask->getValueAsInt(kCMTimeZero) != 0);
    // With another tracker behavior as source, the analysis is made there, so the controls that
    // shape it are locked here.
    if (dynamic_cast<QVTrackerBehavior*>(getSourceObject())) {
        for (QVChannelBase* c : {static_cast<QVChannelBase*>(_quality), static_cast<QVChannelBase*>(_useMask),
                                 static_cast<QVChannelBase*>(_mode), static_cast<QVChannelBase*>(_translationSmooth),
                                 static_cast<QVChannelBase*>(_rotationSmooth),
                                 static_cast<QVChannelBase*>(_scaleSmooth)})
            c->setFlag(kGSLocked);
    } else {
        for (QVChannelBase* c : {static_cast<QVChannelBase*>(_quality), static_cast<QVChannelBase*>(_useMask),
                                 static_cast<QVChannelBase*>(_mode)})
            c->resetFlag(kGSLocked, true);
        // Only mode 0 passes the smoothing amounts to the tracker, so in other modes their sliders
        // are locked.
        const bool smoothing = getStabilizeMode() == 0;
        for (QVChannelBase* c : {static_cast<QVChannelBase*>(_translationSmooth),
                                 static_cast<QVChannelBase*>(_rotationSmooth),
                                 static_cast<QVChannelBase*>(_scaleSmooth)}) {
            if (smoothing)
                c->resetFlag(kGSLocked, true);
            else
                c->setFlag(kGSLocked);
        }
    }
    // The existence of a point track decides the method, and just the matching tracker's folder is
    // shown.
    const bool tracks = getTracewiseTracker()->getNumberOfTracks() > 0;
    getMethodChannel()->setValue(kCMTimeZero, tracks ? 1 : 0);
    gsShow(getTracewiseTracker()->getRootFolder(), tracks);
    getTracewiseTracker()->updateChannelFlags();
    gsShow(getQuenvarTracker()->getRootFolder(), !tracks);
    getQuenvarTracker()->updateChannelFlags();
    // Has to come after the flag changes above, since resetting kGSLocked clears the hidden bit as
    // well.
    gsShow(_useMask, !tracks);
}

void QVGenericStabilizeBehavior::willReset()
{
    // Rendering solves through this behavior's trackers, so the scene's render manager is told to
    // abort first. Without a scene or a manager there is nothing to stop.
    if (QVScene* scene = getOwnerScene())
        if (QVRenderManager* manager = scene->getRenderManager())
            manager->abort(true);
}

void QVGenericStabilizeBehavior::notify(unsigned int flags) { QVTransformationTrackerBehavior::notify(flags); }

QVBehaviorCurveNode* QVGenericStabilizeBehavior::createCurveNode(QVChannel*)
{
    return new QVGenericStabilizeCurveNode(this, nullptr);
}

// --- Evaluation -------------------------------------------------------------------------------

double QVGenericStabilizeBehavior::solveNode(QVChannel* channel, const CMTime& t, double, double value)
{
    const std::vector<QVChannelBase*> affected = getAffectedChannels();
    // t is in the channel's local time, while the activity test and getMotion need global time.
    // The first affected channel does the conversion; with none, t is used as it is.
    const CMTime tg = affected.empty() ? t : affected.front()->localToGlobalTime(t);
    if (!isActiveAtTime(tg, false, true, true))
        return value;
    if (!applyToPosition() && !applyToScale() && !applyToRotation())
        return value;
    QVGenericStabilizeBehavior* s = getSettingsSource();
    // Each of these early exits returns the incoming value, so an inactive, unanalysed or still
    // analysing behavior leaves its channel as it was.
    if (!s->wasAnalyzed() || s->isAnalyzing())
        return value;
    double fit = 1, fitX = 0, fitY = 0;
    // The first solve that needs a fit may walk the whole tracked range here; later ones read the
    // cached values.
    fitValues(fit, fitX, fitY);
    const bool invert = shouldInvert();
    QVChannelFolder* parent = channel ? channel->getParent() : nullptr;
    // A position folder with another ID isn't handled and its channels keep their value.
    if ((dynamic_cast<QVChannelPosition3D*>(parent) || dynamic_cast<QVChannelPosition*>(parent)) && parent->getID() == 101) {
        if (!applyToPosition())
            return value;
        // ID 1 is x, and the other position channel is treated as y. Axis 2 leaves x alone and
        // axis 1 leaves y alone.
        if (channel->getID() == 1) {
            if (getAxis() == 2)
                return value;
            // Converts the shift to the pixel aspect of the space around the source: its parent
            // transform if it has one, otherwise the scene. getMotion may adjust the factor
            // further when point tracks are used.
            double a = 1;
            auto* source = dynamic_cast<QVTransformNode*>(gsQuenvarSourceOf(s));
            if (source && dynamic_cast<QVTransformNode*>(source->getParent()))
                a = 1 / dynamic_cast<QVTransformNode*>(source->getParent())->getPixelAspectRatio();
            else if (QVScene* scene = getOwnerScene())
                a = 1 / scene->getPixelAspectRatio();
            double mx = 0;
            getMotion(tg, &mx, nullptr, nullptr, nullptr, nullptr, &a);
            // The motion is enlarged by the same zoom as the picture before the fit's shift is
            // added. With mx = 10, fit = 1.25, fitX = -4 and a = 0.5, the result is (12.5 - 4) ×
            // 0.5 = 4.25.
            const double r = (mx * fit + fitX) * a;
            return invert ? value + r : value - r;
        }
        if (getAxis() == 1)
            return value;
        double my = 0;
        getMotion(tg, nullptr, &my, nullptr, nullptr, nullptr, nullptr);
        return invert ? value + my * fit + fitY : value - my * fit - fitY;
    }
    if (dynamic_cast<QVChannelScale*>(parent) || dynamic_cast<QVChannelScale3D*>(parent)) {
        double v = value;
        if (applyToScale()) {
            double sc = 1;
            if (channel->getID() == 1)
                getMotion(tg, nullptr, nullptr, nullptr, &sc, nullptr, nullptr);
            else
                getMotion(tg, nullptr, nullptr, nullptr, nullptr, &sc, nullptr);
            // A degenerate analysed scale leaves the value.
            if (std::fabs(sc) >= kGSTiny)
                v = invert ? value * sc : value / sc;
        }
        // The fit is applied even if scale correction is off, because corrected positions uncover
        // borders too. With a value of 100, sc = 0.8 and fit = 1.25, the result is 100 again.
        if (getBorders() != 0 || std::fabs(fit) < kGSTiny)
            return v;
        return invert ? v * fit : v / fit;
    }
    // Rotation takes the analysed angle directly; the fit has no part in it.
    if (dynamic_cast<QVChannelAngle*>(channel) && applyToRotation()) {
        double r = 0;
        getMotion(tg, nullptr, nullptr, &r, nullptr, nullptr, nullptr);
        return invert ? value + r : value - r;
    }
    return value;
}

void QVGenericStabilizeBehavior::solveNode(QVChannel* channel, QVCurveNodeParam& param)
{
    // The sources (this one's and its settings source's) resolved once.
    QVObjectManipulator* own = getSourceObject();
    // Pushed on top of whatever batch is already running on this thread. The per-sample calls
    // below then find the sources without a scene lookup for each sample.
    GSBatchSources mine{this, own, tGSBatch, getTracewiseTracker()->getTrackerSource(),
                        getQuenvarTracker()->getTrackerSource()};
    tGSBatch = &mine;
    auto* settings = dynamic_cast<QVGenericStabilizeBehavior*>(own);
    // Covers one further step, the source of the settings source. Without such a behavior the
    // fields stay null and the entry isn't pushed.
    GSBatchSources theirs{settings, settings ? settings->getSourceObject() : nullptr, &mine,
                          settings ? settings->getTracewiseTracker()->getTrackerSource() : nullptr,
                          settings ? settings->getQuenvarTracker()->getTrackerSource() : nullptr};
    if (settings && settings != this)
        tGSBatch = &theirs;
    // Declared after both entries, so it is destroyed before them and the thread's list never
    // keeps a pointer to a dead one, even if a sample throws.
    struct Restore {
        GSBatchSources* outer;
        ~Restore() { tGSBatch = outer; }
    } restore{mine.outer};
    CMTime t = param.outputStart;
    for (std::uint32_t i = 0; i < param.outputCount; ++i) {
        // Sample i depends on input i alone, and the time advances by one output step for each.
        param.output[i] = solveNode(channel, t, 0, param.input[i]);
        t = KW_CMTimeSaferAdd(t, param.outputStep);
    }
}

// --- Project file -----------------------------------------------------------------------------

void QVGenericStabilizeBehavior::writeHeader(KWSerializerWriteStream& stream, bool flag)
{
    QVBehavior::writeHeader(stream, flag);
}

void QVGenericStabilizeBehavior::writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c)
{
    stream.pushScope(QVAnalyseMotionBehavior::scope());
    // Written inside the pushed scope, ahead of the base body; parseElement reads it back under
    // the same scope.
    QVAnalyseMotionBehavior::writeTrackCount(stream, getTracewiseTracker());
    QVBehavior::writeBody(stream, a, b, c);
    stream.popScope();
}

bool QVGenericStabilizeBehavior::parseBegin(KWSerializerReadStream& stream)
{
    QVBehavior::parseBegin(stream);
    stream.pushScope(QVAnalyseMotionBehavior::scope());
    // The constructor has already created trackers. Any tracks they hold are removed so that those
    // from the stream don't add to them.
    getTracewiseTracker()->removeAllTracks();
    getTracewiseTracker()->setMakesChildrenWhileReading(true);
    _expectedLastTrackID = -1;
    return true;
}

bool QVGenericStabilizeBehavior::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    // Each element is offered to the track-count parser and then to the base class as well. The
    // results of both calls are ignored, so an unknown element doesn't stop the reading.
    QVAnalyseMotionBehavior::parseTrackCount(stream, element, QVAnalyseMotionBehavior::scope(), *getTracewiseTracker(),
                                             _expectedLastTrackID);
    QVBehavior::parseElement(stream, element);
    return true;
}

bool QVGenericStabilizeBehavior::parseEnd(KWSerializerReadStream& stream)
{
    QVBehavior::parseEnd(stream);
    // Ends the reading state set in parseBegin. Invalid tracks are removed last, when the base
    // class has finished and the tracks are as complete as the stream makes them.
    getTracewiseTracker()->setMakesChildrenWhileReading(false);
    getTracewiseTracker()->removeInvalidTracks();
    return true;
}
