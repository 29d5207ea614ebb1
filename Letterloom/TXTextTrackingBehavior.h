#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/TXGrowShrinkBehavior1D.h>

#include <cstdint>

class QVChannel;
class QVChannelDouble;
class QVChannelPercent;
class QVChannelUint32;
class TXTextLayout;

/// Opens up (or closes) the letter spacing of a text layer at a constant
/// rate over the behaviour's time span. Layers of version 4 and later carry
/// a percent tracking, older ones an absolute tracking: the behaviour has a
/// rate for each, shows the one that fits the layer it is added to, and
/// puts its grow/shrink node on the matching tracking channel.
///
/// The amount grows by Rate per second from the behaviour's start and stops
/// End Offset frames before its end; it is negative before the start while
/// the behaviour is active. A behaviour outside a scene (no frame duration,
/// no frame rate) counts as inactive: the amount is 0.
///
/// Threads: attachment on the main thread; getMultiplier on any thread.
class TX_EXPORT TXTextTrackingBehavior : public TXGrowShrinkBehavior1D {
public:
    static const KWUUID kFactoryID;

    enum ChannelID : std::uint32_t {
        kRateID = 200,
        kEndOffsetID = 201,
        kPercentRateID = 202,
    };

    TXTextTrackingBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// The channels copied; not attached, no layer.
    TXTextTrackingBehavior(const TXTextTrackingBehavior& source, std::uint32_t copyFlags);
    ~TXTextTrackingBehavior() override;
    /// std::bad_cast unless `other` is a tracking behaviour. Assigns the
    /// channels and the attached flag (not the layer).
    TXTextTrackingBehavior& operator=(const QVBehavior& other) override;

    void didAddToNode(QVSceneNode* node) override;
    /// The layer lays itself out again with every paragraph dirty, so the
    /// tracking the behaviour added goes at once; then the framework's
    /// removal.
    void willRemove() override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// A new grow/shrink node on `channel` (the caller owns it).
    QVBehaviorCurveNode* createCurveNode(QVChannel* channel) override;
    double getMultiplier(const CMTime& time) override;

    QVChannelDouble* getRateChannel() const { return _rate; }
    QVChannelPercent* getPercentRateChannel() const { return _percentRate; }
    QVChannelUint32* getEndOffsetChannel() const { return _endOffset; }
    TXTextLayout* getTextLayout() const { return _textLayout; }
    bool isAttached() const { return _attached; }
    /// The tracking channel the node sits on (null before attachment).
    QVChannel* getDrivenChannel() const { return _driven; }

private:
    void bindChannels();
    void applySliders();
    bool usesAbsoluteTracking() const;

    QVChannelDouble* _rate = nullptr;
    QVChannelPercent* _percentRate = nullptr;
    QVChannelUint32* _endOffset = nullptr;
    TXTextLayout* _textLayout = nullptr;
    bool _attached = false;
    QVChannel* _driven = nullptr;
};
