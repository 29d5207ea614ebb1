#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/TXSequenceChannels.h>
#include <Letterloom/TXSequenceParams.h>
#include <Letterloom/TXTextBehavior.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChannel2D;
class QVChannelDouble;
class TXSequenceInfluenceCurveNode;
class TXTextLayout;

/// The first-generation sequence behaviour: it animates per-glyph attributes
/// of a text layer through the text in sequence, character by character,
/// word by word or line by line. Projects of every version may hold it; the
/// newer sequence behaviour (TXSequenceBehavior) replaced it in the library.
///
/// It carries its own sequence channel set (the same set the text layer
/// has) and its parameters (TXSequenceParams). Each channel of its set that
/// takes part (is shown) gets a TXOldSequenceCurveNode on the layer's channel
/// of the same ID, which blends the layer's value towards the behaviour's by
/// the glyph's influence, or replays the behaviour channel's animation for
/// the glyph's object. One TXSequenceInfluenceCurveNode on the layer's
/// sequence influence channel adds this behaviour's influence per glyph.
///
/// Threads: attachment, channel edits and loading on the main thread; the
/// nodes evaluate on any thread through the parameters (see there).
class TX_EXPORT TXTextSequenceBehavior : public TXTextBehavior {
public:
    static const KWUUID kFactoryID;

    /// Channel ID of the parameters' folder and the argument the sequence
    /// channel set is built with.
    static constexpr std::uint32_t kParamsFolderID = 201;
    static constexpr std::uint32_t kSequenceChannelsID = 202;

    TXTextSequenceBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// Copies the channels and parameters; the copy shares the source's
    /// layer pointer until it is attached itself, but not its influence
    /// node: it makes its own when attached.
    TXTextSequenceBehavior(const TXTextSequenceBehavior& source, std::uint32_t copyFlags);
    ~TXTextSequenceBehavior() override;

    /// std::bad_cast unless other is a TXTextSequenceBehavior. Assigns the
    /// sequence channels and the parameters' channels; the permutation cache
    /// is emptied.
    TXTextSequenceBehavior& operator=(const QVBehavior& other) override;

    /// On a text layer: remembers it and attaches (sequenceBehaviorDidLoad).
    void didAddToNode(QVSceneNode* node) override;
    /// Takes every node of this behaviour off the layer; the layer's
    /// matching sequence channels end up hidden, and switched off where no
    /// other node remains.
    void willRemove() override;
    void sceneNodeDidLoad() override;
    /// False: the behaviour cannot be baked into keyframes.
    bool canBake() override;
    /// The framework's hash plus the render time: the state differs at every
    /// time. std::bad_cast unless the stream is a hash stream.
    void calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                          QVObjectList& visited) override;
    /// Converts the data of older project files (see the source).
    bool parseEnd(KWSerializerReadStream& stream) override;
    QVSceneNode* getPreviewSceneNode() override;

    // --- Channels taking part ------------------------------------------------------------------

    /// Shows a channel of this behaviour's set (and its folder) and attaches
    /// its nodes to the layer's channel of the same ID.
    void addChannel(QVChannelBase* channel);
    /// Hides the channel (and its folder when nothing in it is shown any
    /// more) and takes its nodes off the layer.
    void removeChannel(QVChannelBase* channel);
    /// One old-sequence node per leaf of behaviourChannel on the matching
    /// leaf of layerChannel (enumerations get none; a leaf that carries this
    /// behaviour's node for that source already gets no second one); both
    /// channels and their folders are switched on.
    void addSequenceNodes(QVChannelBase* behaviorChannel, QVChannelBase* layerChannel);
    /// Deletes this behaviour's old-sequence nodes on layer channels of
    /// channel's ID (and parent ID), switching off channels and folders left
    /// without nodes.
    void removeCurveNodes(QVChannelBase* channel);
    /// The attach steps: the influence node (once), the percent tracking
    /// channel out of the Format folder, nodes for every shown channel.
    void sequenceBehaviorDidLoad();

    /// The earliest and latest keyframe times, in seconds, over every channel
    /// of the sequence set (hidden ones too); a channel without keyframes
    /// counts as keyed at 0. Both 0 without channels.
    void getKeyframeExtent(double* first, double* last) const;
    /// Spread at the time frames × the frame duration.
    double getSpread(double frames) const;
    /// Whether this behaviour's channel of that ID is shown; false without.
    bool isChannelEnabled(std::uint32_t channelID) const;
    /// Whether it sequences the tracking (either tracking channel shown):
    /// the layer then lays out every paragraph at every time.
    bool affectsTracking() const;

    // --- Parts -----------------------------------------------------------------------------------

    TXTextLayout* getTextLayout() const { return _textLayout; }
    TXSequenceInfluenceCurveNode* getInfluenceNode() const { return _influenceNode; }
    const TXSequenceParams& getParams() const { return _params; }
    TXSequenceParams& getParams() { return _params; }
    const TXSequenceChannels& getSequenceChannels() const { return _sequenceChannels; }
    TXSequenceChannels& getSequenceChannels() { return _sequenceChannels; }

    /// The single blur's value into both halves of the 2D blur, which takes
    /// the single's hidden state; the single is marked obsolete.
    static void copy1DBlurChannelTo2DBlurChannel(QVChannelDouble& single, QVChannel2D& pair);

private:
    void showChannel(QVChannelBase* channel);

    TXSequenceChannels _sequenceChannels;
    TXTextLayout* _textLayout = nullptr;
    TXSequenceInfluenceCurveNode* _influenceNode = nullptr;
    TXSequenceParams _params;
};
