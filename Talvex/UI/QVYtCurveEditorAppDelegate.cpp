/*
 * Answers the curve editor's questions about one document by passing them to its scene, timing
 * coordinator, preferences and notification manager. Scene queries begin by looking up the scene
 * afresh and fall back to a neutral value when there is none. Channel lists come from one shared
 * recursive collector, and walks over the scene's objects from one shared depth-first visitor, so
 * they agree on order. Edits are announced through the document in pairs, before and after the
 * change, with undo records handed to the same document.
 */
#include <Talvex/UI/QVYtCurveEditorAppDelegate.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Channels/QVChannelBehaviorRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/UI/QVTimingCoordinator.h>
#include <Talvex/Undo/ui/QVCurveEditorUndo.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelRef.h>
#include <paramlink/QVChannelObjectRootBase.h>

#include <cmtime/CMTimeHelpers.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

// The document, the coordinator and the override objects are held as raw pointers and not deleted
// here, so they must stay alive while the delegate uses them.
QVYtCurveEditorAppDelegate::~QVYtCurveEditorAppDelegate() = default;

namespace {

// Folds "no document" and "no scene" into one null, so callers need a single check, and a scene
// that isn't null implies that _document isn't either.
QVScene* curveEditorSceneOf(QVDocument* document) { return document ? document->getScene() : nullptr; }

/// Every node of the scene, each before its members, in list order.
void forEachNodeInOrder(QVScene& scene, const std::function<void(QVSceneNode&)>& visit)
{
    // An explicit stack replaces recursion. Roots go on in reverse so that the first is popped
    // first: with roots A, B and A holding A1, A2, the stack runs [B, A], then [B, A2, A1], and
    // the visits are A, A1, A2, B.
    std::vector<QVSceneNode*> pending(scene.getRootNodes().rbegin(), scene.getRootNodes().rend());
    while (!pending.empty()) {
        QVSceneNode* node = pending.back();
        pending.pop_back();
        if (!node)
            continue;
        visit(*node);
        // Members are read after the visit, so a change the visitor makes to this node's members
        // is still seen. Nodes already on the stack are plain pointers, so a visitor must not
        // delete them.
        std::vector<QVSceneNode*> children;
        for (QVSceneNode* child : *node)
            children.push_back(child);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
}

// A channel without an object root gets offset zero, which makes its channel time equal to scene
// time.
CMTime curveEditorOffsetOf(const QVChannel& channel)
{
    const QVChannelObjectRootBase* root = channel.getChannelRoot();
    return root ? root->getTimeOffset() : kCMTimeZero;
}

// Appends to `out` without clearing it or looking for duplicates. A null channel fails both casts
// and adds nothing.
void collectCurveChannels(QVChannelBase* channel, std::vector<QVChannel*>& out)
{
    if (auto* folder = dynamic_cast<QVChannelFolder*>(channel)) {
        for (QVChannelBase* child : folder->getChildren())
            collectCurveChannels(child, out);
        return;
    }
    // Being keyframable isn't enough: a channel that has no curve is left out as well, so callers
    // can rely on getCurve() for what they receive.
    if (auto* leaf = dynamic_cast<QVChannel*>(channel); leaf && leaf->isKeyframable() && leaf->getCurve())
        out.push_back(leaf);
}

// A vector of derived pointers doesn't convert to a vector of base pointers, so the undo records
// need this element-by-element copy.
std::vector<QVChannelBase*> curveChannelsAsBase(const std::vector<QVChannel*>& channels)
{
    return std::vector<QVChannelBase*>(channels.begin(), channels.end());
}

} // namespace

KWTimeRange QVYtCurveEditorAppDelegate::displayRange() const
{
    return _pTimingCoordinator ? _pTimingCoordinator->getDisplayRange() : QVCurveEditorAppDelegate::displayRange();
}

CMTime QVYtCurveEditorAppDelegate::secondsPerTextStep() const
{
    return _pTimingCoordinator ? _pTimingCoordinator->getSecondsPerTextStep()
                              : QVCurveEditorAppDelegate::secondsPerTextStep();
}

bool QVYtCurveEditorAppDelegate::shouldDisplayTimeAsFrames() const
{
    return !QVPreferenceManager::Instance()->getDisplayTimecode();
}

CMTime QVYtCurveEditorAppDelegate::currentTime() const
{
    QVScene* scene = curveEditorSceneOf(_document);
    return scene ? scene->getCurrentTime() : kCMTimeZero;
}

bool QVYtCurveEditorAppDelegate::isPlaying() const
{
    QVScene* scene = curveEditorSceneOf(_document);
    return scene && scene->testFlag(0x80);
}

void QVYtCurveEditorAppDelegate::abort()
{
    if (QVScene* scene = curveEditorSceneOf(_document))
        if (QVRenderManager* renders = scene->getRenderManager())
            renders->abort(true);
}

unsigned QVYtCurveEditorAppDelegate::firstFrameNumber() const
{
    const double first = QVPreferenceManager::Instance()->getFirstFrameNumber();
    // The test precedes the cast because converting a negative, NaN or infinite double to unsigned
    // is undefined; those give 0. For example, 1.9 gives 1 and 0.5 gives 0.
    return first > 0 && std::isfinite(first) ? static_cast<unsigned>(std::trunc(first)) : 0u;
}

unsigned QVYtCurveEditorAppDelegate::startTimecode() const
{
    QVScene* scene = curveEditorSceneOf(_document);
    return scene ? scene->getSettings().startTimecode : 0u;
}

double QVYtCurveEditorAppDelegate::version() const
{
    return _document ? static_cast<double>(_document->getMajorVersion()) : 0.0;
}

void QVYtCurveEditorAppDelegate::setCurrentTime(const CMTime& time)
{
    if (QVScene* scene = curveEditorSceneOf(_document)) {
        scene->setCurrentTime(time);
        // Posted after the scene has taken the new time, so whoever reacts to the notification
        // reads the new value.
        _document->postNotification(2);
    }
}

CMTime QVYtCurveEditorAppDelegate::getFrameDuration() const
{
    QVScene* scene = curveEditorSceneOf(_document);
    // The fallback is 1/30 s rather than zero, so a caller may divide by the duration even without
    // a scene.
    return scene ? scene->getFrameDuration() : CMTimeMake(1, 30);
}

KWTimeRange QVYtCurveEditorAppDelegate::getSceneRange() const
{
    QVScene* scene = curveEditorSceneOf(_document);
    return scene ? scene->getTimeRange() : KWTimeRange();
}

KWTimeRange QVYtCurveEditorAppDelegate::getPlayRange() const
{
    QVScene* scene = curveEditorSceneOf(_document);
    return scene ? scene->getPlayRange() : KWTimeRange();
}

CMTime QVYtCurveEditorAppDelegate::sceneToChannelTime(const QVChannel& channel, const CMTime& time) const
{
    // With an object offset of 2 s, scene time 5 s becomes channel time 3 s; channelToSceneTime
    // adds the same offset and gives 5 s again.
    return KW_CMTimeSaferSubtract(time, curveEditorOffsetOf(channel));
}

CMTime QVYtCurveEditorAppDelegate::channelToSceneTime(const QVChannel& channel, const CMTime& time) const
{
    return KW_CMTimeSaferAdd(time, curveEditorOffsetOf(channel));
}

std::vector<QVChannel*> QVYtCurveEditorAppDelegate::animatableChannelsOf(QVObjectManipulator& object)
{
    std::vector<QVChannel*> out;
    collectCurveChannels(object.getRootChannel(), out);
    return out;
}

std::vector<QVChannel*> QVYtCurveEditorAppDelegate::animatableChannelsBelow(QVChannelBase* channel)
{
    std::vector<QVChannel*> out;
    collectCurveChannels(channel, out);
    return out;
}

KWString QVYtCurveEditorAppDelegate::displayNameOfChannel(const QVChannel& channel) const
{
    // The channel's parent folder names it when it is a component ("Position: X").
    KWString name = channel.getName();
    // The parent's name is joined before the object's, so channel X in folder Position of object
    // Box reads "Box: Position X". A parent with an empty name adds nothing, not even the space.
    if (const QVChannelFolder* parent = channel.getParent(); parent && !parent->getName().empty())
        name = KWString(parent->getName().toUTF8() + " " + name.toUTF8());
    if (QVObjectManipulator* object = channel.getObjectManipulator())
        name = KWString(object->getName().toUTF8() + ": " + name.toUTF8());
    return name;
}

std::vector<QVChannelObjectRootBase*> QVYtCurveEditorAppDelegate::behaviorRootsOfSelection() const
{
    std::vector<QVChannelObjectRootBase*> out;
    QVScene* scene = curveEditorSceneOf(_document);
    if (!scene)
        return out;
    forEachNodeInOrder(*scene, [&](QVSceneNode& node) {
        // A selected node brings in all its behaviours that have a root, selected or not; on an
        // unselected node only the selected ones count. The single condition keeps a behaviour
        // from being added twice when both are selected.
        for (QVBehavior* behavior : node.getBehaviors())
            if (behavior && (node.isSelected() || behavior->isSelected()) && behavior->getRootChannel())
                out.push_back(behavior->getRootChannel());
    });
    return out;
}

QVChannelObjectRootBase* QVYtCurveEditorAppDelegate::sceneChannelRoot() const
{
    QVScene* scene = curveEditorSceneOf(_document);
    return scene ? scene->getRootChannel() : nullptr;
}

QVChannelObjectRootBase* QVYtCurveEditorAppDelegate::selectedObjectRoot() const
{
    QVScene* scene = curveEditorSceneOf(_document);
    QVSceneNode* current = scene ? scene->getCurrentObject() : nullptr;
    return current ? current->getRootChannel() : nullptr;
}

std::vector<QVChannelObjectRootBase*> QVYtCurveEditorAppDelegate::selectedObjectsRootChannels() const
{
    std::vector<QVChannelObjectRootBase*> out;
    QVScene* scene = curveEditorSceneOf(_document);
    if (!scene)
        return out;
    // Selection is read from the flag on each root channel, so a selected node doesn't bring in
    // its unselected behaviours or effects, unlike in behaviorRootsOfSelection.
    const auto keep = [&](QVChannelObjectRootBase* root) {
        if (root && root->testFlag(kQVChannelFlagSelected))
            out.push_back(root);
    };
    forEachNodeInOrder(*scene, [&](QVSceneNode& node) {
        keep(node.getRootChannel());
        for (QVBehavior* behavior : node.getBehaviors())
            if (behavior)
                keep(behavior->getRootChannel());
        for (QVEffect* effect : node.getEffects())
            if (effect)
                keep(effect->getRootChannel());
    });
    return out;
}

// Builds the whole list just to test it, so each call costs a full walk of the scene.
bool QVYtCurveEditorAppDelegate::objectsSelectedInScene() const { return !selectedObjectsRootChannels().empty(); }

QVCurveSetListSerializer* QVYtCurveEditorAppDelegate::getCurveSetListSerializer() const
{
    QVScene* scene = curveEditorSceneOf(_document);
    // The pointer leads to the scene's own lists: don't keep it beyond the scene's life or across
    // a change of document.
    return scene ? &scene->getCurveSetLists() : nullptr;
}

void QVYtCurveEditorAppDelegate::addChannelToUndo(QVChannelBase* channel, const KWString& description)
{
    // The record goes through the channel's object root, not through _document, and the
    // description is used as given, without localisation. A null channel or one without a root
    // records nothing.
    if (const QVChannelObjectRootBase* root = channel ? channel->getChannelRoot() : nullptr)
        root->addToUndo(channel, description);
}

std::vector<QVChannel*> QVYtCurveEditorAppDelegate::channelsOfSelectedObjects() const
{
    std::vector<QVChannel*> out;
    // A filled override replaces the selection entirely and works without a scene. If it holds
    // only null entries the result is empty; the selection isn't consulted.
    if (!_objectsOverride.empty()) {
        for (QVObjectManipulator* object : _objectsOverride)
            if (object)
                for (QVChannel* c : animatableChannelsOf(*object))
                    out.push_back(c);
        return out;
    }
    QVScene* scene = curveEditorSceneOf(_document);
    if (!scene)
        return out;
    forEachNodeInOrder(*scene, [&](QVSceneNode& node) {
        if (node.isSelected())
            for (QVChannel* c : animatableChannelsOf(node))
                out.push_back(c);
    });
    return out;
}

bool QVYtCurveEditorAppDelegate::isModifiedByBehaviors(const QVChannel& channel) const
{
    return channel.getNumberOfCurveProcessingNodes() > 0;
}

// Call this before the edit: it is the step that tells the document which channel changes, since
// didModifyChannel ignores its argument and only posts 0x1.
void QVYtCurveEditorAppDelegate::willModifyChannel(QVChannel& channel)
{
    if (_document)
        _document->willModifyChannel(&channel, 0);
}

void QVYtCurveEditorAppDelegate::didModifyChannel(QVChannel& /*channel*/)
{
    if (_document)
        _document->postNotification(0x1);
}

void QVYtCurveEditorAppDelegate::addKeypointUndo(QVCurveEditorView* view, const std::vector<QVChannel*>& channels,
                                                 const QVCurveSelectionList* selection, const KWString& name)
{
    if (_document) {
        // Localised once, so the record and the undo step carry the same text.
        const KWString text = QVLocalizedString(name);
        _document->addToUndo(new QVKeypointModificationUndo(view, curveChannelsAsBase(channels), selection, text), text);
    }
}

void QVYtCurveEditorAppDelegate::addEditBoxUndo(QVCurveEditorView* view, const std::vector<QVChannel*>& channels,
                                                const QVCurveSelectionList* selection, const KWString& name)
{
    if (_document) {
        const KWString text = QVLocalizedString(name);
        _document->addToUndo(new QVEditBoxUndo(view, curveChannelsAsBase(channels), selection, text), text);
    }
}

void QVYtCurveEditorAppDelegate::addCurveSetUndo(const QVCurveSet& set, int kind, const KWString& name)
{
    if (_document) {
        const KWString text = QVLocalizedString(name);
        // `kind` is cast unchecked, so callers must pass a value of QVCurveSetUndo::Kind.
        _document->addToUndo(new QVCurveSetUndo(set, static_cast<QVCurveSetUndo::Kind>(kind), text), text);
    }
}

void QVYtCurveEditorAppDelegate::postNotification(std::uint32_t flags)
{
    if (_document)
        _document->postNotification(flags);
}

void QVYtCurveEditorAppDelegate::editEnded() { postNotification(0x1); }

std::vector<QVChannelRef> QVYtCurveEditorAppDelegate::modifiedChannels() const
{
    if (!_document)
        return {};
    QVNotificationManager* manager = _document->getNotificationManager();
    if (!manager)
        return _document->getLastModifiedChannels();
    // In a pass the manager's list of the pass; before one, those waiting for it.
    if (!manager->getModifiedChannels().empty())
        return manager->getModifiedChannels();
    std::vector<QVChannelRef> waiting;
    // Several entries can share a channel, so only its first occurrence is kept: entries for A, A,
    // B give A, B. The search is linear, which makes the loop quadratic in the number of distinct
    // channels.
    for (const QVNotificationManager::ModifiedChannel& entry : manager->getModifiedChannelSet())
        if (std::find(waiting.begin(), waiting.end(), entry.first) == waiting.end())
            waiting.push_back(entry.first);
    return waiting;
}

bool QVYtCurveEditorAppDelegate::wasChannelModified(const QVChannelBase* channel) const
{
    QVNotificationManager* manager = _document ? _document->getNotificationManager() : nullptr;
    // Without a manager the answer is false, even for a channel that modifiedChannels would return
    // from the document's own list.
    return manager && channel && manager->wasChannelModified(channel);
}

// Pair each call with endCaptureModifiedChannels, and don't switch the document in between,
// because the end goes to whichever document is set at that moment.
void QVYtCurveEditorAppDelegate::startCaptureModifiedChannels(const KWString& name)
{
    if (_document)
        _document->startCaptureModifiedChannels(name);
}

void QVYtCurveEditorAppDelegate::endCaptureModifiedChannels()
{
    if (_document)
        _document->endCaptureModifiedChannels();
}
