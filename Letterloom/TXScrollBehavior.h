#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/TXTextBehavior.h>

#include <cmtime/CMTime.h>

#include <cstdint>

class QVChannel;
class QVChannelDouble;
class TXTextLayout;

/// Moves a text layer up or down at a constant rate, as credits do, without
/// keyframes: its node
/// (TXScrollCurveNode) adds a time-dependent offset to the Y channel of the layer's position.
/// The layer moves Rate units per second from the behaviour's start and
/// stops End Offset frames before the behaviour's end, holding the distance
/// it reached; before the start (where the behaviour is still active) the
/// distance is negative. Without a scene a frame is 1/30 second.
///
/// TXScrollUpBehavior adds the distance to Y Offset, TXScrollDownBehavior subtracts it.
///
/// Threads: attachment on the main thread; the offsets on any thread (they
/// read channels only).
class TX_EXPORT TXScrollBehavior : public TXTextBehavior {
public:
    enum ChannelID : std::uint32_t {
        kRateID = 200,
        kOffsetID = 201,
        kEndOffsetID = 202,
    };

    TXScrollBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// The channels copied; no layer until the copy is added to one.
    TXScrollBehavior(const TXScrollBehavior& source, std::uint32_t copyFlags);
    ~TXScrollBehavior() override;
    /// std::bad_cast unless `other` is a scroll behaviour (either
    /// direction). Takes over the layer pointer and assigns the channels.
    TXScrollBehavior& operator=(const QVBehavior& other) override;

    /// On a text layer: one TXScrollCurveNode on the Y channel of the layer's
    /// position, recorded with the framework, that channel affected.
    void didAddToNode(QVSceneNode* node) override;

    /// The distance travelled at the channel-local time (0 while the
    /// behaviour is not active).
    virtual double getYOffset(const CMTime& time);
    /// The Rate, Y Offset and End Offset channels.
    virtual QVChannelDouble* getRateChan();
    virtual QVChannelDouble* getOffsetChan();
    virtual QVChannelDouble* getEndOffsetChan();

    TXTextLayout* getTextLayout() const { return _textLayout; }
    QVChannelDouble* getRateChannel() const { return _rate; }
    QVChannelDouble* getOffsetChannel() const { return _offset; }
    QVChannelDouble* getEndOffsetChannel() const { return _endOffset; }
    /// The layer channel the node sits on (null before attachment).
    QVChannel* getDrivenChannel() const { return _driven; }

private:
    void bindChannels();

    TXTextLayout* _textLayout = nullptr;
    QVChannelDouble* _rate = nullptr;
    QVChannelDouble* _offset = nullptr;
    QVChannelDouble* _endOffset = nullptr;
    QVChannel* _driven = nullptr;
};
