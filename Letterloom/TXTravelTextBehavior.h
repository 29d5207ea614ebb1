#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/TXTextBehavior.h>

#include <cmtime/CMTime.h>

#include <cstdint>

class QVBehaviorCurveNode;
class QVChannel;
class QVChannelDouble;
class TXTextLayout;

/// What the crawl and scroll behaviours share: a text layer moved along one
/// axis of its position at a constant rate, without keyframes. The layer
/// moves Rate units per second from the behaviour's start and stops End
/// Offset frames before the behaviour's end, holding the distance it reached;
/// before the start (where the behaviour is still active) the distance is
/// negative. Without a scene a frame is 1/30 second. A subclass names the
/// axis, its channels' titles and the curve node it puts on the axis.
///
/// Threads: attachment on the main thread; the distance on any thread (it
/// reads channels only).
class TX_EXPORT TXTravelTextBehavior : public TXTextBehavior {
public:
    enum ChannelID : std::uint32_t {
        kRateID = 200,
        kOffsetID = 201,
        kEndOffsetID = 202,
    };
    enum class Axis { X, Y };

    ~TXTravelTextBehavior() override;

    /// On a text layer: the subclass's curve node on the axis channel of the
    /// layer's position, recorded with the framework, that channel affected.
    void didAddToNode(QVSceneNode* node) override;

    TXTextLayout* getTextLayout() const { return _textLayout; }
    QVChannelDouble* getRateChannel() const { return _rate; }
    QVChannelDouble* getOffsetChannel() const { return _offset; }
    QVChannelDouble* getEndOffsetChannel() const { return _endOffset; }
    /// The layer channel the node sits on (null before attachment).
    QVChannel* getDrivenChannel() const { return _driven; }

protected:
    /// The three channels under the given titles (localisation keys).
    TXTravelTextBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID, Axis axis,
                         const char* rateKey, const char* offsetKey, const char* endOffsetKey);
    TXTravelTextBehavior(const TXTravelTextBehavior& source, std::uint32_t copyFlags);
    /// Takes over the layer pointer and assigns the channels of `source`,
    /// which the subclass has checked to be of its own family.
    void assignTravel(const QVBehavior& other, const TXTravelTextBehavior& source);

    /// The distance travelled at the channel-local time (0 while the
    /// behaviour is not active).
    double travelDistance(const CMTime& time) const;

    /// The node that adds the subclass's offset to `channel`.
    virtual QVBehaviorCurveNode* makeTravelNode(QVChannel* channel) = 0;

private:
    void bindChannels();

    Axis _axis;
    TXTextLayout* _textLayout = nullptr;
    QVChannelDouble* _rate = nullptr;
    QVChannelDouble* _offset = nullptr;
    QVChannelDouble* _endOffset = nullptr;
    QVChannel* _driven = nullptr;
};
