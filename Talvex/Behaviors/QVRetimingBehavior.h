#pragma once

#include <Talvex/Behaviors/QVChannelBehavior.h>
#include <Talvex/Behaviors/QVSingleChanBehaviorIF.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>
#include <kernwell/IntervalSet.h>

#include <cstdint>

class QVChannel;
class QVSingleChanCurveNode;

/// The base of the retime behaviours, which change which media frame an
/// object shows at each moment of its own time.
///
/// Attached to a fully retimable object in a scene, the behaviour puts one
/// curve node into the object's retime-frame channel (whose value at a local
/// time is the media frame shown then) and caches the scene's frame
/// duration; the channel library then asks the behaviour for samples
/// through that node. Without a retime-frame channel nothing is added and
/// the frame duration stays zero.
///
/// The operations here are the identity; each behaviour overrides them.
/// Threads: the sample operations run on any thread that evaluates the
/// channel; attachment and removal on the main thread.
class QV_EXPORT QVRetimingBehavior : public QVChannelBehavior, public QVSingleChanBehaviorIF {
public:
    /// See QVBehavior: `objectID` 0 draws the next object ID.
    QVRetimingBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// A copy of `source`; kQVCopyNewID in `copyFlags` gives it a new ID. The
    /// copy is not attached: no node, frame duration zero.
    QVRetimingBehavior(const QVRetimingBehavior& source, std::uint32_t copyFlags);
    ~QVRetimingBehavior() override;
    /// The channel-behaviour part; the attachment state stays.
    QVRetimingBehavior& operator=(const QVBehavior& other) override;

    // --- Added operations, in slot order ----------------------------------------------

    /// Returns `value` (the incoming retime frame).
    double solveNode(unsigned index, const CMTime& t, double evalArg, double value) override;
    /// Output sample i = the per-sample solveNode at output start + i steps
    /// with input sample i.
    void solveNode(unsigned index, QVCurveNodeParam& param) override;
    /// The input run is the output run (in place).
    void getNeededRange(unsigned index, QVCurveNodeParam* param) override;
    /// `t` itself.
    CMTime getNeededTime(const CMTime& t) override;
    /// True.
    bool isPointToPoint() override;
    /// False here; every retime behaviour answers true.
    bool isRemappingTime() override;
    QVBehavior* getBehavior() override;
    /// Adds to `out` the media frames shown over the local frames of `in`;
    /// here `out` is left as it is. Called for enabled behaviours only.
    virtual void getOutputValues(const Chronalg::IntervalSet<double>& in, Chronalg::IntervalSet<double>& out);

    // --- Hooks (main thread) ------------------------------------------------------------

    void didAddToNode(QVSceneNode* node) override;
    void didAddSceneNodeToScene(QVScene* scene) override;
    /// Only on objects that can be fully retimed.
    bool canAddToSceneNode(QVSceneNode* node) override;
    /// Forgets the node, repairs the object's timing
    /// (QVRetimingUtil::FixForRemovedBehavior) and detaches.
    void willRemove() override;

    // --- Non-virtual members -------------------------------------------------------------

    /// Finds the retime-frame channel of the node's object and appends this
    /// behaviour's node to it, caching the scene's frame duration.
    void addRetimingNode(QVSceneNode* node);
    bool isRetimingNodeAdded() const { return _retimingNodeAdded; }
    /// The cached frame duration; zero while no node is inserted.
    CMTime getFrameDuration() const { return _frameDuration; }
    /// The retime-frame channel the node is in; null while none.
    QVChannel* getRetimeFrameChannel() const { return _retimeChannel; }
    /// The behaviour's start, and the start of its last frame (start +
    /// duration − one frame), in the retime-frame channel's local time.
    CMTime getOffsetTime() const;
    CMTime getEndTime() const;
    /// The behaviour's first frame (its extent's start) and last frame
    /// (start + duration − one frame), in the retime-frame channel's local
    /// time, in frames of the cached frame duration.
    double getOffsetFrames() const;
    double getEndFrames() const;
    /// The same from `range` instead of the behaviour's extent.
    double getOffsetFrames(const KWTimeRange& range) const;
    double getEndFrames(const KWTimeRange& range) const;
    /// The enabled test of every sample operation (isEnabled(false, true)).
    bool isRetimeEnabled() const;
    /// The retime frame before this behaviour at local time t (the chain up
    /// to the node before this behaviour's).
    double getRetimeFrameBefore(const CMTime& t);

    /// Requests needing more input samples than this keep the output run as
    /// their input and evaluate each input directly.
    static constexpr std::uint64_t kMaxInputRun = 1u << 20;

private:
    double localFrames(const CMTime& globalTime) const;

    bool _retimingNodeAdded = false;
    CMTime _frameDuration = kCMTimeZero;
    QVChannel* _retimeChannel = nullptr;
};
