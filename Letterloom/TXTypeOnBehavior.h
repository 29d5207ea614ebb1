#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/TXTextBehavior.h>

#include <cmtime/CMTime.h>

#include <cstdint>

class QVChannel;
class QVChannelBool;
class QVChannelPercent;
class TXFadeOnCurveNode;
class TXTypeOnCurveNode;

/// Reveals a text layer's characters over the behaviour's time span without
/// keyframes. Drives two of the layer's own type-on settings through curve
/// nodes: "Text Layout Type On End" follows Start and End linearly across the
/// behaviour's extent (TXTypeOnCurveNode), and "Text Layout Type On Fade In"
/// follows Fade On (TXFadeOnCurveNode). The layer's own type-on start is left
/// alone.
///
/// A behaviour outside a scene has no frame duration: it counts as inactive
/// and passes the layer's own values through.
///
/// Threads: attachment on the main thread; getTypeOn and getFadeOn on any
/// thread (they read channels only).
class TX_EXPORT TXTypeOnBehavior : public TXTextBehavior {
public:
    static const KWUUID kFactoryID;

    enum ChannelID : std::uint32_t {
        kStartID = 200,
        kEndID = 201,
        kFadeOnID = 202,
    };

    TXTypeOnBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// The channels copied; no layer channels and no nodes (a copy is
    /// attached afresh).
    TXTypeOnBehavior(const TXTypeOnBehavior& source, std::uint32_t copyFlags);
    ~TXTypeOnBehavior() override;
    /// std::bad_cast unless `other` is a type-on behaviour. Assigns Start,
    /// End and Fade On and takes over the layer channel pointers; the node
    /// pointers stay.
    TXTypeOnBehavior& operator=(const QVBehavior& other) override;

    /// On a text layer: the framework's step, then the layer's type-on end
    /// and fade-in channels are remembered and the nodes put on them.
    void didAddToNode(QVSceneNode* node) override;
    /// Deletes both nodes from their channels, then the framework's removal.
    void willRemove() override;
    void sceneNodeDidLoad() override;
    /// A new type-on node on `channel` (the caller owns it).
    QVBehaviorCurveNode* createCurveNode(QVChannel* channel) override;

    /// The layer's type-on end at the channel-local time; `value` unchanged
    /// while the behaviour is not active.
    double getTypeOn(const CMTime& time, double value) const;
    /// Fade On at time zero.
    bool getFadeOn() const;
    /// Puts each missing node on its layer channel (each made at most once);
    /// the fade-in channel ends up as the affected channel.
    void typeOnBehaviorDidLoad();

    QVChannelPercent* getStartChannel() const { return _start; }
    QVChannelPercent* getEndChannel() const { return _end; }
    QVChannelBool* getFadeOnChannel() const { return _fadeOn; }
    QVChannel* getLayerTypeOnEndChannel() const { return _layerTypeOnEnd; }
    QVChannel* getLayerFadeInChannel() const { return _layerFadeIn; }
    TXTypeOnCurveNode* getTypeOnNode() const { return _typeOnNode; }
    TXFadeOnCurveNode* getFadeOnNode() const { return _fadeOnNode; }

private:
    void bindChannels();
    // Takes a node out of its chain and deletes it (through the framework's
    // record when it has one).
    void dropNode(QVBehaviorCurveNode* node, QVChannel* channel);

    QVChannelPercent* _start = nullptr;
    QVChannelPercent* _end = nullptr;
    QVChannelBool* _fadeOn = nullptr;
    QVChannel* _layerTypeOnEnd = nullptr;
    QVChannel* _layerFadeIn = nullptr;
    TXFadeOnCurveNode* _fadeOnNode = nullptr;
    TXTypeOnCurveNode* _typeOnNode = nullptr;
};
