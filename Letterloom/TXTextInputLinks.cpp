// Linked text: an editable layer whose string is driven by another layer's
// string through a link behaviour, or by the snapshots of a rig behaviour,
// takes the driving string and rebuilds its text state; layers linked to
// this one are rebuilt when its text changes.

#include <Letterloom/TXTextInput.h>

#include <Letterloom/TXChannelString.h>
#include <Letterloom/TXParagraphStyle.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Behaviors/QVLinkBehavior.h>
#include <Talvex/Behaviors/QVRigBehavior.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>

#include <paramlink/QVChannelRef.h>
#include <paramlink/QVChannelText.h>
#include <runtime/NotificationCenter.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <vector>

namespace {

using TxLock = std::lock_guard<QVLockingGroupMutex>;

/// The layer's behaviours that act on its string channel, in the node's
/// order. A string channel carries no curve nodes, so the behaviours are
/// found by the channel they name as affected.
std::vector<QVBehavior*> txlkBehaviorsOnString(const TXTextInput& layer)
{
    // The result is a separate vector of borrowed pointers, so a caller can rebuild text while
    // walking it without holding an iterator into the node's own list.
    std::vector<QVBehavior*> found;
    const QVChannelBase* string = &layer.getStringChannel();
    for (QVBehavior* behavior : layer.getBehaviors())
        if (auto* single = dynamic_cast<QVSingleChannelBehavior*>(behavior); single && single->getChanBase() == string)
            found.push_back(behavior);
    return found;
}

// The same test for a single behaviour. removeBehavior and deleteThis ask it before they hand over
// to the base class, while the behaviour can still be read. A null behaviour answers false.
bool txlkActsOnString(const TXTextInput& layer, const QVBehavior* behavior)
{
    const auto* single = dynamic_cast<const QVSingleChannelBehavior*>(behavior);
    return single && single->getChanBase() == &layer.getStringChannel();
}

} // namespace

// Returns the first enabled link whose two ends are both text strings, or null. A link that feeds
// the string from another kind of channel is passed over, and rigs are not looked at, so a layer
// driven by a rig alone counts as not linked here.
QVBehavior* TXTextInput::hasLinkedTextString() const
{
    for (QVBehavior* behavior : txlkBehaviorsOnString(*this)) {
        auto* link = dynamic_cast<QVLinkBehavior*>(behavior);
        if (link && link->isEnabledAndUseBehaviors() && dynamic_cast<TXChannelString*>(link->getChanBase()) &&
            dynamic_cast<TXChannelString*>(link->getSourceChannel()))
            return link;
    }
    return nullptr;
}

// The link is applied first and the rigs after it, so a rig's snapshot text replaces the linked
// string when a layer has both. The rebuild at the end runs even when nothing drives the string
// any more; removeBehavior and deleteThis count on that to lay out the string that is left.
void TXTextInput::rebuildTextFromBehavior()
{
    // Held over the whole method, while the rebuild at the end locks the group mutex again, so
    // that mutex must let one thread take it twice.
    TxLock lock(getGroupMutex());
    // A link hands over its source layer's string as it stands.
    if (auto* link = dynamic_cast<QVLinkBehavior*>(hasLinkedTextString()))
        if (auto* source = dynamic_cast<TXChannelString*>(link->getSourceChannel()))
            if (source != &getStringChannel())
                setString(source->getString(), true);
    const CMTime now = layoutTime();
    for (QVBehavior* behavior : txlkBehaviorsOnString(*this)) {
        auto* rig = dynamic_cast<QVRigBehavior*>(behavior);
        if (!rig || !rig->isEnabledAndUseBehaviors())
            continue;
        QVRigWidget* widget = rig->getWidget();
        if (!widget)
            continue;
        std::uint32_t lower = 0, upper = 0;
        double mix = 0.0;
        // Strings are not blended, so upper and mix are ignored: with lower 2, upper 3 and mix 0.9
        // the layer still shows the text of snapshot 2.
        widget->getCurrentSnapshotIDs(now, lower, upper, mix);
        if (auto* text = dynamic_cast<QVChannelText*>(rig->getChannelForSnapshot(lower))) {
            setString(text->getString(), true);
            break;
        }
    }
    rebuildTextFromCurrentStringChannelState();
}

void TXTextInput::rebuildTextFromCurrentStringChannelState()
{
    // An empty string leaves the text state as it is. The early return also keeps n - 1 below from
    // wrapping around to the largest unsigned value.
    const std::uint32_t n = static_cast<std::uint32_t>(getLength());
    if (n == 0)
        return;
    {
        TxLock lock(getGroupMutex());
        // The whole string is treated as one insertion at 0, after the old state is gone: first
        // the style runs for its n characters, then the display string, then the paragraphs cut at
        // its newlines.
        resetState();
        updateStyleRunsAfterTextInsert(0, n);
        updateDisplayString(layoutTime());
        createParagraphStylesFromNewLines(false);
        rebuildParagraphStyles();
    }
    // A crawl with the caret at its start asks for the place after the last character, other text
    // for the last character: with 12 characters, 12 or 11. scrollToFitCharOffset brings 12 back
    // to 11, so what differs there is the edge the character is aligned to.
    const bool toStart = isCursorAtStart() && getLayoutMethod() == kLayoutCrawl;
    const std::uint32_t target = toStart ? n : n - 1;
    setPendingScrollTarget(static_cast<std::int32_t>(target), toStart);
    scrollToFitCharOffset(target, toStart, 0.0);
    clearPendingScrollTarget();
    if (QVScene* scene = getScene())
        if (QVDocument* document = scene->getDocument())
            document->postNotification(0x200000);
    setRecomputeGlyphPositions();
}

void TXTextInput::updateLinkedObjects()
{
    QVScene* scene = getScene();
    if (!scene)
        return;
    const QVChannelBase* string = &getStringChannel();
    // The layers are gathered before the first rebuild, so no scene iterator is in use while other
    // layers change. This layer is left out, which keeps a link to itself from starting a rebuild
    // here.
    std::vector<TXTextInput*> layers;
    for (auto it = scene->begin_t<TXTextInput>(); it != scene->end_t<TXTextInput>(); ++it)
        if (*it && *it != this)
            layers.push_back(*it);
    for (TXTextInput* other : layers)
        for (QVBehavior* behavior : std::vector<QVBehavior*>(other->getBehaviors().begin(), other->getBehaviors().end())) {
            auto* link = dynamic_cast<QVLinkBehavior*>(behavior);
            if (link && link->isEnabledAndUseBehaviors() && link->getSourceChannel() == string)
                other->rebuildTextFromBehavior();
        }
}

bool TXTextInput::behaviorChangedState(QVBehavior* behavior)
{
    if (TXTextLayout::behaviorChangedState(behavior))
        return true;
    // Whether the behaviour is enabled is not asked, because switching one off has to rebuild the
    // text too. rebuildTextFromBehavior then skips the disabled links and rigs.
    if (!behavior || !(dynamic_cast<QVRigBehavior*>(behavior) || dynamic_cast<QVLinkBehavior*>(behavior)) ||
        !txlkActsOnString(*this, behavior))
        return false;
    rebuildTextFromBehavior();
    return true;
}

void TXTextInput::removeBehavior(QVBehavior* behavior)
{
    // Worked out before the base call, since the behaviour may no longer be readable once it has
    // been removed.
    const bool linked = dynamic_cast<QVLinkBehavior*>(behavior) && txlkActsOnString(*this, behavior);
    TXTextLayout::removeBehavior(behavior);
    if (linked)
        rebuildTextFromBehavior();
}

void TXTextInput::cloneBehaviorsEffects(const QVSceneNode& source, std::uint32_t flags)
{
    // The base class replaces the styles and style runs first, so the rebuild works on the copied
    // ones. _linked is the value cached by loading or by notify, not a fresh search.
    TXTextLayout::cloneBehaviorsEffects(source, flags);
    if (_linked)
        rebuildTextFromBehavior();
}

bool TXTextInput::deleteThis(QVChannelBase* channel)
{
    auto* owner = channel ? dynamic_cast<QVLinkBehavior*>(channel->getObjectManipulator()) : nullptr;
    const bool linked = owner && txlkActsOnString(*this, owner);
    // The channel and its behaviour may be gone after this call, so just the two booleans are used
    // from here on.
    const bool answer = TXTextLayout::deleteThis(channel);
    if (linked)
        rebuildTextFromBehavior();
    return answer;
}

void TXTextInput::willDeleteFromScene(QVScene* scene)
{
    postTextDeletedNotification();
    TXTextLayout::willDeleteFromScene(scene);
}

void TXTextInput::postTextDeletedNotification()
{
    rt::NotificationCenter::defaultCenter().post("TXTextViewController::TextDeleted", this);
}

void TXTextInput::didFinishLoadingIntoScene()
{
    _linked = hasLinkedTextString() != nullptr;
    if (_linked)
        rebuildTextFromBehavior();
    TXTextLayout::didFinishLoadingIntoScene();
}

void TXTextInput::didRebuildTextFromBehavior()
{
    // The host's inspector follows the text selection.
    rt::NotificationCenter::defaultCenter().post("RBTextSelectionChanged");
}

void TXTextInput::notify(unsigned int flags)
{
    TXTextLayout::notify(flags);
    // Two separate groups of flags matter: 0x10 or 0x8000 refreshes the cached link state, and 0x4
    // or 0x8 goes on to ask which channels were modified. Other flags end after the base call.
    if (flags & (0x10 | 0x8000)) {
        _linked = hasLinkedTextString() != nullptr;
        _linkSource = isLinkBehaviorTextSource();
    }
    if (!(flags & (0x4 | 0x8)))
        return;
    QVScene* scene = getScene();
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    if (document) {
        const bool hosted = theApp && theApp->hosted;
        QVNotificationManager* manager = document->getNotificationManager();
        // A rig on the string rebuilds the text just in a hosted session with a notification
        // manager, and then only when its widget's value was modified.
        bool rebuild = false;
        if (hosted && manager)
            for (QVBehavior* behavior : txlkBehaviorsOnString(*this))
                if (auto* rig = dynamic_cast<QVRigBehavior*>(behavior))
                    if (QVRigWidget* widget = rig->getWidget())
                        if (widget->getValueChannel() && manager->wasChannelModified(widget->getValueChannel()))
                            rebuild = true;
        // The margins and the scale-affects-layout switch change the lines:
        // edited, or driven by a rig whose widget moved.
        if (manager) {
            // The last entry is null when the folder has no such channel, which is why the loop
            // tests each one.
            const QVChannelBase* shaping[] = {&getLeftMarginChannel(), &getRightMarginChannel(),
                                              &getTopMarginChannel(), &getBottomMarginChannel(),
                                              getObjectFolder().getDescendant(kScaleAffectsLayoutID)};
            bool dirty = false;
            for (const QVChannelBase* channel : shaping) {
                if (!channel)
                    continue;
                dirty = dirty || manager->wasChannelModified(channel);
                for (QVBehavior* behavior : getBehaviors())
                    if (auto* rig = dynamic_cast<QVRigBehavior*>(behavior); rig && rig->getChanBase() == channel)
                        if (QVRigWidget* widget = rig->getWidget())
                            dirty = dirty || manager->wasChannelModified(widget->getValueChannel());
            }
            if (dirty)
                setAllParagraphsDirty();
        } else {
            // Without a manager the document keeps the list of the last
            // edit's channels itself. (Our references carry no host part:
            // hosted or not, they resolve below the scene's root.)
            const QVChannelBase* shaping[] = {&getLeftMarginChannel(), &getRightMarginChannel(),
                                              &getTopMarginChannel(), &getBottomMarginChannel(),
                                              getObjectFolder().getDescendant(kScaleAffectsLayoutID)};
            const auto shapes = [&shaping](const QVChannelBase* channel) {
                return channel && std::find(std::begin(shaping), std::end(shaping), channel) != std::end(shaping);
            };
            bool dirty = false;
            for (const QVChannelRef& ref : document->getLastModifiedChannels()) {
                QVChannelBase* channel = ref.getChannel(scene->getRootChannel());
                if (!channel)
                    continue;
                // A moved widget is not itself a margin, so the channels its rigs drive are tested
                // in its place.
                if (auto* widget = dynamic_cast<QVRigWidget*>(channel->getObjectManipulator())) {
                    for (QVRigBehavior* rig : widget->getRigBehaviors())
                        dirty = dirty || (rig && shapes(rig->getChanBase()));
                } else {
                    dirty = dirty || shapes(channel);
                }
            }
            if (dirty)
                setAllParagraphsDirty();
        }
        if (rebuild && hosted) {
            rebuildTextFromBehavior();
            didRebuildTextFromBehavior();
        }
    }
    _linked = hasLinkedTextString() != nullptr;
}
