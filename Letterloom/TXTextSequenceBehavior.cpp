/*
 * Drives a text layer's sequence channels from the behaviour's own channels, paired by ID.
 * Attaching and loading both put an influence node on the layer, then walk the shown channels
 * beside the layer's and add a curve node for each plain pair. The hidden flag on the behaviour's
 * channels records which parameters take part: adding one clears it and makes nodes, removing one
 * sets it and takes them off. willRemove undoes the attachment and forgets the layer. Once a
 * project is read, parseEnd converts values stored by older versions.
 */
#include <Letterloom/TXTextSequenceBehavior.h>

#include <Letterloom/TXOldSequenceCurveNode.h>
#include <Letterloom/TXSequenceInfluenceCurveNode.h>
#include <Letterloom/TXTextLayout.h>

#include <Talvex/RenderEngine/QVRenderParams.h>

#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWSerializerReadStream.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVCurve.h>

#include <typeinfo>
#include <vector>

namespace {

// Besides hiding a channel, this flag is the on/off state of a sequence parameter: loading skips
// channels that carry it, and isChannelEnabled reads it.
constexpr std::uint64_t kSqHidden = 0x2;
constexpr std::uint64_t kSqNotSaved = 0x8;
constexpr std::uint64_t kSqObsolete = 0x400000;

// A null channel counts as not hidden, so callers for whom a missing channel matters test the
// pointer too.
bool sqHidden(const QVChannelBase* c) { return c && c->testFlag(kSqHidden); }

// Sets or clears the hidden flag, announcing the change.
void sqSetHidden(QVChannelBase* c, bool hidden)
{
    if (hidden)
        c->setFlag(kSqHidden, true);
    else
        c->resetFlag(kSqHidden, true);
}

// Whether the channel, or a sub-channel of a compound one, carries curve
// nodes.
bool sqHasNodes(const QVChannelBase* c)
{
    if (const auto* channel = dynamic_cast<const QVChannel*>(c))
        return channel->getNumberOfCurveProcessingNodes() != 0;
    // Looks inside compound channels only; an ordinary folder answers false whatever its children
    // carry.
    if (c && c->isCompoundChannel())
        if (const auto* compound = dynamic_cast<const QVChannelFolder*>(c))
            for (const QVChannelBase* child : compound->getChildren())
                if (sqHasNodes(child))
                    return true;
    return false;
}

// The value and animation of from into to; to keeps its own flags (so that
// a channel that is saved stays saved).
void sqAssignValue(QVChannelBase& to, const QVChannelBase& from)
{
    const std::uint64_t flags = to.getFlags();
    to.assign(&from);
    to.setFlags(flags);
}

} // namespace

const KWUUID TXTextSequenceBehavior::kFactoryID{0x3F1B7C52u, 0x6A2E4D19u, 0xB84C21E7u, 0x5D90A3C6u};

TXTextSequenceBehavior::TXTextSequenceBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : TXTextBehavior(factory, name, objectID),
      _sequenceChannels(getRootChannel(), kSequenceChannelsID),
      _params(getRootChannel(), kParamsFolderID, this)
{
}

// The channels are duplicated under the copy's own root channel, so editing the copy leaves the
// source's values alone.
TXTextSequenceBehavior::TXTextSequenceBehavior(const TXTextSequenceBehavior& source, std::uint32_t copyFlags)
    : TXTextBehavior(source, copyFlags),
      _sequenceChannels(source._sequenceChannels, getRootChannel()),
      _textLayout(source._textLayout),
      // A copy owns no node on any layer yet: it makes its own when it is
      // attached (taking the source's over would add none and later delete
      // the source's).
      _influenceNode(nullptr),
      _params(source._params, getRootChannel(), this)
{
}

TXTextSequenceBehavior::~TXTextSequenceBehavior() = default;

TXTextSequenceBehavior& TXTextSequenceBehavior::operator=(const QVBehavior& other)
{
    // The cast throws std::bad_cast for another kind of behaviour, before anything has been
    // changed. The layer and the influence node are not assigned: they belong to this object's own
    // attachment.
    const auto& source = dynamic_cast<const TXTextSequenceBehavior&>(other);
    if (&source == this)
        return *this;
    TXTextBehavior::operator=(other);
    _sequenceChannels = source._sequenceChannels;
    _params.assignChannels(source._params);
    return *this;
}

// --- Attachment ------------------------------------------------------------------------------------

void TXTextSequenceBehavior::didAddToNode(QVSceneNode* node)
{
    auto* layer = dynamic_cast<TXTextLayout*>(node);
    if (!layer)
        return;
    // Must be set before sequenceBehaviorDidLoad, which makes no nodes without a layer.
    _textLayout = layer;
    QVChannelBehavior::didAddToNode(node);
    sequenceBehaviorDidLoad();
}

// Runs the same steps as attaching. That is harmless after didAddToNode, because the influence
// node and the sequence nodes are each checked for before one is made.
void TXTextSequenceBehavior::sceneNodeDidLoad() { sequenceBehaviorDidLoad(); }

void TXTextSequenceBehavior::sequenceBehaviorDidLoad()
{
    // A node already held means this attachment is done; a second one would influence the layer
    // twice.
    if (!_influenceNode && _textLayout)
        if (auto* influence =
                dynamic_cast<QVChannel*>(_textLayout->getObjectFolder().getChildWithID(TXTextLayout::kSequenceID))) {
            _influenceNode = new TXSequenceInfluenceCurveNode(this, influence);
            influence->appendCurveProcessingNode(_influenceNode);
            didAddCurveNode(_influenceNode);
        }
    // Done before the list is gathered, so the loop below works on the channels as they stand
    // afterwards.
    _sequenceChannels.removeTrackingChannel(TXSequenceChannels::kTrackingPercentID);
    std::vector<QVChannelBase*> list;
    _sequenceChannels.getChannelList(list);
    for (QVChannelBase* entry : list) {
        if (!entry)
            continue;
        if (auto* folder = dynamic_cast<QVChannelFolder*>(entry)) {
            // The children are copied first, so the loop does not depend on the folder's own list
            // while addChannel works on them. Hidden children are passed over, since addChannel
            // would show them and so switch them on.
            for (QVChannelBase* child : std::vector<QVChannelBase*>(folder->getChildren()))
                if (!sqHidden(child))
                    addChannel(child);
        } else if (!sqHidden(entry)) {
            addChannel(entry);
        }
    }
}

void TXTextSequenceBehavior::showChannel(QVChannelBase* channel)
{
    sqSetHidden(channel, false);
    QVChannelFolder* parent = channel->getParent();
    // A channel inside a hidden folder would stay out of sight, so its folder is shown too. The
    // root channel is left alone.
    if (parent && parent != getRootChannel())
        sqSetHidden(parent, false);
}

void TXTextSequenceBehavior::addChannel(QVChannelBase* channel)
{
    if (!channel)
        return;
    // Shown even when there is no layer yet: the cleared flag makes a later attachment pick the
    // channel up and add its nodes.
    showChannel(channel);
    if (!_textLayout)
        return;
    // The layer has its own set of sequence channels with the same IDs; the ID is what ties the
    // two together.
    QVChannelBase* layerChannel = _textLayout->getSequenceChannels().findChannel(channel->getID(), 0, 0);
    if (layerChannel)
        addSequenceNodes(channel, layerChannel);
}

// Goes down two matching channel trees, b the behaviour's and l the layer's, and adds nodes at the
// leaves. Enum channels on the layer get no node, but both sides are still enabled.
void TXTextSequenceBehavior::addSequenceNodes(QVChannelBase* b, QVChannelBase* l)
{
    if (!b || !l)
        return;
    auto* bFolder = dynamic_cast<QVChannelFolder*>(b);
    if (bFolder) {
        if (auto* lFolder = dynamic_cast<QVChannelFolder*>(l)) {
            // Children are paired by position. The smaller count bounds the loop, so with 3
            // against 2 the third child is left without a partner.
            const std::size_t n = std::min(bFolder->getNumberOfChildren(), lFolder->getNumberOfChildren());
            for (std::size_t i = 0; i < n; ++i)
                addSequenceNodes(bFolder->getChild(i), lFolder->getChild(i));
        }
    } else if (!dynamic_cast<QVChannelEnum*>(l)) {
        auto* layerChannel = dynamic_cast<QVChannel*>(l);
        auto* source = dynamic_cast<QVChannel*>(b);
        if (layerChannel && source) {
            // Loading attaches again what adding attached: one node per
            // source is enough (a second would blend twice).
            bool present = false;
            for (QVBehaviorCurveNode* node : getCurveNodes())
                if (auto* old = dynamic_cast<TXOldSequenceCurveNode*>(node))
                    if (old->getChannel() == layerChannel && old->getSourceChannel() == source)
                        present = true;
            if (!present) {
                // The node sits on the layer's channel and reads the behaviour's. didAddCurveNode
                // tells the behaviour about it; the check above and removeCurveNodes both find
                // nodes through getCurveNodes.
                auto* node = new TXOldSequenceCurveNode(this, layerChannel, source);
                layerChannel->appendCurveProcessingNode(node);
                didAddCurveNode(node);
            }
        }
    }
    // Runs at each level of the recursion, also when the node was already present, so channels and
    // their folders are enabled again after a reload.
    b->enable(true, false);
    if (QVChannelFolder* parent = b->getParent(); parent && parent != getRootChannel())
        parent->enable(true, false);
    l->enable(true, false);
    if (QVChannelFolder* parent = l->getParent())
        parent->enable(true, false);
}

void TXTextSequenceBehavior::removeChannel(QVChannelBase* channel)
{
    if (!channel)
        return;
    sqSetHidden(channel, true);
    QVChannelFolder* parent = channel->getParent();
    if (parent && parent != getRootChannel()) {
        // The folder is hidden only once its last shown child goes: with two children and one
        // still shown, it stays visible.
        bool allHidden = true;
        for (const QVChannelBase* child : parent->getChildren())
            if (!sqHidden(child))
                allHidden = false;
        if (allHidden)
            sqSetHidden(parent, true);
    }
    // Nodes sit on leaf channels, so for a folder the children are handed over one by one.
    if (auto* folder = dynamic_cast<QVChannelFolder*>(channel)) {
        for (QVChannelBase* child : std::vector<QVChannelBase*>(folder->getChildren()))
            removeCurveNodes(child);
    } else {
        removeCurveNodes(channel);
    }
}

// Takes off this behaviour's nodes whose layer channel matches c by ID. Since only IDs are
// compared, c may be the behaviour's channel or the layer's own; willRemove relies on this.
void TXTextSequenceBehavior::removeCurveNodes(QVChannelBase* c)
{
    if (!c)
        return;
    const QVChannelFolder* cParent = c->getParent();
    // Walks a copy, because removeCurveNode is called inside the loop and may alter the
    // behaviour's list.
    for (QVBehaviorCurveNode* node : std::vector<QVBehaviorCurveNode*>(getCurveNodes())) {
        auto* old = dynamic_cast<TXOldSequenceCurveNode*>(node);
        if (!old)
            continue;
        QVChannel* channel = old->getChannel();
        if (!channel || channel->getID() != c->getID())
            continue;
        // Channels in different folders may share an ID, so the parents' IDs must agree too. When
        // either side has no parent, the channel's ID alone decides.
        if (cParent) {
            const QVChannelFolder* parent = channel->getParent();
            if (parent && parent->getID() != cParent->getID())
                continue;
        }
        removeCurveNode(old);
        // Counted after the removal. Nodes left by another behaviour keep the channel enabled.
        const bool empty = channel->getNumberOfCurveProcessingNodes() == 0;
        if (empty)
            channel->enable(false, false);
        QVChannelFolder* folder = channel->getParent();
        if (folder && folder->isCompoundChannel()) {
            if (empty)
                folder->enable(false, false);
            // Steps out of the compound channel, so that the test below looks at the folder
            // holding it and its siblings.
            folder = folder->getParent();
        }
        if (folder) {
            // The enclosing folder is disabled only when no child has nodes left, whichever
            // behaviour they came from.
            bool anyNodes = false;
            for (const QVChannelBase* child : folder->getChildren())
                if (sqHasNodes(child))
                    anyNodes = true;
            if (!anyNodes)
                folder->enable(false, false);
        }
    }
}

void TXTextSequenceBehavior::willRemove()
{
    // Clearing the pointer stops a second call from removing the node again, and lets a later
    // attachment make a new one.
    if (_influenceNode) {
        removeCurveNode(_influenceNode);
        _influenceNode = nullptr;
    }
    if (_textLayout) {
        // Passes the layer's channels, not the behaviour's, to removeChannel. The nodes are found
        // by ID all the same, while the hidden flags on the behaviour's own channels keep
        // recording which parameters were on.
        std::vector<QVChannelBase*> list;
        _textLayout->getSequenceChannels().getChannelList(list);
        for (QVChannelBase* entry : list) {
            if (!entry)
                continue;
            if (auto* folder = dynamic_cast<QVChannelFolder*>(entry)) {
                for (QVChannelBase* child : std::vector<QVChannelBase*>(folder->getChildren()))
                    removeChannel(child);
            } else {
                removeChannel(entry);
            }
        }
    }
    // Detaching twice (a layer being destroyed detaches first) touches the
    // layer only once.
    _textLayout = nullptr;
    // Comes after the nodes are gone, with the base class's own removal last.
    clearChannels();
    QVChannelBehavior::willRemove();
}

// --- Queries ---------------------------------------------------------------------------------------

bool TXTextSequenceBehavior::isChannelEnabled(std::uint32_t channelID) const
{
    const QVChannelBase* c = _sequenceChannels.findChannel(channelID, 0, 0);
    return c && !sqHidden(c);
}

// Tracking can come from either of two channels, so one of them being shown is enough.
bool TXTextSequenceBehavior::affectsTracking() const
{
    return isChannelEnabled(TXSequenceChannels::kTrackingID) || isChannelEnabled(TXSequenceChannels::kTrackingPercentID);
}

double TXTextSequenceBehavior::getSpread(double frames) const
{
    // The spread can be animated, so the frame count is turned into a time first: 15 frames of
    // 1/30 s read the channel at 0.5 s.
    return _params.getSpreadChan()->getValueAsDouble(CMTimeMultiplyByFloat64(getFrameDuration(), frames));
}

// Finds the earliest and latest keyframe, in seconds, over the sequence channels, hidden ones
// included. With no channels both results are 0.
void TXTextSequenceBehavior::getKeyframeExtent(double* first, double* last) const
{
    double lo = 0.0, hi = 0.0;
    bool met = false;
    auto take = [&](const QVChannelBase* c) {
        const auto* channel = dynamic_cast<const QVChannel*>(c);
        if (!channel)
            return;
        // A channel without a curve, or whose curve reports no keyframe time, counts as 0 to 0.
        // Beside one with keys from 1 s to 3 s, the extent is therefore 0 to 3.
        CMTime a = kCMTimeZero, b = kCMTimeZero;
        if (const QVCurve* curve = channel->getCurve()) {
            if (!curve->getKeyframeMinTime(a))
                a = kCMTimeZero;
            if (!curve->getKeyframeMaxTime(b))
                b = kCMTimeZero;
        }
        const double s0 = CMTimeGetSeconds(a), s1 = CMTimeGetSeconds(b);
        // The first channel sets both ends outright. Starting from the initial zeros instead would
        // pull an extent of 2 to 5 down to 0 to 5.
        if (!met) {
            lo = s0, hi = s1, met = true;
            return;
        }
        if (s0 < lo)
            lo = s0;
        if (s1 > hi)
            hi = s1;
    };
    std::vector<QVChannelBase*> list;
    _sequenceChannels.getChannelList(list);
    for (const QVChannelBase* entry : list) {
        if (!entry)
            continue;
        if (const auto* folder = dynamic_cast<const QVChannelFolder*>(entry)) {
            for (const QVChannelBase* c : folder->getAllDescendantsFlattened())
                take(c);
        } else {
            take(entry);
        }
    }
    // Either pointer may be null when the caller wants only one end.
    if (first)
        *first = lo;
    if (last)
        *last = hi;
}

bool TXTextSequenceBehavior::canBake() { return false; }

void TXTextSequenceBehavior::calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                                              QVObjectList& visited)
{
    TXTextBehavior::calcHashForState(stream, params, visited);
    KWHashWriteStream* hash = stream.asHashWriteStream();
    // Only a hashing stream can be handled here; another kind of stream throws, after the base
    // class has written to it.
    if (!hash)
        throw std::bad_cast();
    // The hash so far is put aside and the time is hashed alone, then the two are added. The
    // render time thus becomes part of the state, so unchanged settings can still hash differently
    // from one frame to the next.
    const KWHash128 before = hash->getHash();
    hash->reset();
    const CMTime& t = params.getTime();
    hash->writeValue(static_cast<std::int64_t>(t.value));
    hash->writeValue(static_cast<std::int32_t>(t.timescale));
    hash->writeValue(static_cast<std::uint32_t>(t.flags));
    hash->writeValue(static_cast<std::int64_t>(t.epoch));
    hash->setHash(before + hash->getHash());
}

QVSceneNode* TXTextSequenceBehavior::getPreviewSceneNode() { return TXTextBehavior::getPreviewSceneNode(); }

// --- Older project files ------------------------------------------------------------------------

void TXTextSequenceBehavior::copy1DBlurChannelTo2DBlurChannel(QVChannelDouble& single, QVChannel2D& pair)
{
    // Both axes take the single blur, so a blur of 8 becomes 8 by 8. The caller must make sure the
    // pair has two children.
    QVChannelBase& x = *pair.getChild(0);
    QVChannelBase& y = *pair.getChild(1);
    sqAssignValue(x, single);
    sqAssignValue(y, single);
    // sqAssignValue kept the targets' flags, so the not-saved flag is cleared here; otherwise the
    // converted values would be left out of the next save.
    x.resetFlag(kSqNotSaved, true);
    y.resetFlag(kSqNotSaved, true);
    pair.resetFlag(kSqHidden | kSqNotSaved, true);
    // The pair takes over the single channel's hidden flag, so a blur that was switched off stays
    // off after the conversion.
    if (single.testFlag(kSqHidden))
        pair.setFlag(kSqHidden, true);
    else
        pair.resetFlag(kSqHidden, true);
    single.setFlag(kSqObsolete, true);
}

// The conversions build on each other from old to new, so their order matters. Each looks its
// channels up by ID and skips those that are missing or of another type.
bool TXTextSequenceBehavior::parseEnd(KWSerializerReadStream& stream)
{
    const int v = stream.getMajorVersion();
    auto channel = [this](std::uint32_t id) { return _sequenceChannels.findChannel(id, 0, 0); };

    // Version 1 ran back and forth over each whole period: the same speed is
    // half the repeats now.
    QVChannelDouble* repeat = _params.getRepeatChan();
    if (v == 1 && _params.getOffsetBehaviorChan()->getValueAsInt(kCMTimeZero) == TXSequenceParams::kBackAndForth) {
        // The halved value becomes the default and the channel is then reset to it: 6 repeats read
        // from a version 1 file become 3. Other offset behaviours keep their count.
        repeat->setDefaultValue(repeat->getValueAsDouble(kCMTimeZero) / 2.0);
        repeat->reset();
    }

    // A 3D rotation nobody touched takes the single rotation as its Z.
    auto* rotation = dynamic_cast<QVChannelFolder*>(channel(TXSequenceChannels::kRotationID));
    QVChannelBase* single = channel(TXSequenceChannels::kRotationObsoleteID);
    if (rotation && single && rotation->getNumberOfChildren() >= 3) {
        // One changed axis is enough to keep the 3D rotation as it is, so values already set there
        // are not overwritten. This step does not depend on the version.
        bool modified = false;
        for (std::size_t i = 0; i < 3; ++i)
            if (rotation->getChild(i)->isModified(true))
                modified = true;
        if (!modified) {
            QVChannelBase& z = *rotation->getChild(2);
            sqAssignValue(z, *single);
            z.resetFlag(kSqHidden, true);
            // The rotation folder follows the single rotation's hidden flag, so the parameter
            // stays on or off as it was.
            sqSetHidden(rotation, sqHidden(single));
        }
    }

    // Version 2 stored half the blur.
    const std::uint32_t singles[] = {TXSequenceChannels::kFaceBlurObsoleteID, TXSequenceChannels::kOutlineBlurObsoleteID,
                                     TXSequenceChannels::kGlowBlurObsoleteID,
                                     TXSequenceChannels::kDropShadowBlurObsoleteID};
    // Runs parallel to singles: the same index must name the same blur in both arrays, since the
    // copy below pairs them by position.
    const std::uint32_t pairs[] = {TXSequenceChannels::kFaceBlurID, TXSequenceChannels::kOutlineBlurID,
                                   TXSequenceChannels::kGlowBlurID, TXSequenceChannels::kDropShadowBlurID};
    // Must come before the copy into the pairs, which takes the values as they are. A version 2
    // blur stored as 4 is doubled to 8 here and then copied as 8 by 8; a version 3 blur is copied
    // unscaled.
    if (v <= 2)
        for (std::uint32_t id : singles)
            if (auto* c = dynamic_cast<QVChannel*>(channel(id)))
                c->scaleChannel(2.0);
    // Before version 4 the blurs were single values.
    if (v <= 3)
        for (std::size_t i = 0; i < 4; ++i) {
            auto* from = dynamic_cast<QVChannelDouble*>(channel(singles[i]));
            auto* to = dynamic_cast<QVChannel2D*>(channel(pairs[i]));
            if (from && to && to->getNumberOfChildren() >= 2)
                copy1DBlurChannelTo2DBlurChannel(*from, *to);
        }
    // The base class finishes last, when the channels already hold their converted values.
    return TXTextBehavior::parseEnd(stream);
}
