#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVChannelBehavior.h>

struct QVCurveNodeParam;

/// A behaviour on two channels of an audio track (or the master track) at
/// once, its level and its pan, through one QVAudioMultiChanCurveNode per
/// channel. It passes values through; subclasses compute. Added to any
/// other node it attaches to nothing.
///
/// Threads: the solves run on whatever thread evaluates the track's
/// channels and only read channels.
class BH_EXPORT QVAudioMultiChanBehavior : public QVChannelBehavior {
public:
    QVAudioMultiChanBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVAudioMultiChanBehavior(const QVAudioMultiChanBehavior& source, std::uint32_t copyFlags);
    ~QVAudioMultiChanBehavior() override;

    /// The base part only.
    QVAudioMultiChanBehavior& operator=(const QVBehavior& other) override;
    /// The base's attach step for every node; then, on an audio track or
    /// the master track, one node on the level and one on the pan, which
    /// become the affected channels (level first).
    void didAddToNode(QVSceneNode* node) override;
    /// A node of this behaviour on no channel.
    QVBehaviorCurveNode* createCurveNode(QVChannel* channel) override;

    /// The value of `channel` through this behaviour: `input` here.
    virtual double solveNode(QVChannelBase* channel, const CMTime& t, double extra, double input);
    /// Output sample i = solveNode(channel, t_i, 0, input sample i).
    virtual void solveNode(QVChannelBase* channel, QVCurveNodeParam& param);

    /// The track's level and pan channels (null before the behaviour is on
    /// a track).
    QVChannelBase* getLevelChannel() const { return _level; }
    QVChannelBase* getPanChannel() const { return _pan; }

private:
    QVChannelBase* _level = nullptr;
    QVChannelBase* _pan = nullptr;
};
