/*
 * Exchanges an object's channel between its present state and a kept clone, so one routine serves
 * both undo and redo. The constructor clones the channel and notes its reference, the object's ID
 * and the scene's document. Swap resolves document, scene, object and channel in that order,
 * clones the live channel, stops rendering, copies the kept state in between the will and did
 * calls, and only then replaces the kept state. The extra notification words are worked out at the
 * end from the types of channel and object, a step that can also change an image element.
 */
#include <Talvex/Undo/QVChannelUndo.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Behaviors/QVAudioBehavior.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Channels/QVChanAudioTrackRefWithPicker.h>
#include <Talvex/Channels/QVChanFootageRef.h>
#include <Talvex/Channels/QVChanFootageRefWithPicker.h>
#include <Talvex/Channels/QVChanObjectManipRef.h>
#include <Talvex/Channels/QVChannelEnumDimension.h>
#include <Talvex/Channels/QVChannelEnumLayer.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVMaterialLayersFolder.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderManager.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelVaryingFolder.h>

#include <algorithm>

namespace {

/// Channel flag of the channels whose swap changes what the object draws
/// from (varying folders and their like).
constexpr std::uint64_t kStructureChannelFlag = 0x20000000;

template <class T, class U>
bool isA(U* p)
{
    // A null pointer gives false, so the object tests below need no null check of their own.
    return dynamic_cast<const T*>(p) != nullptr;
}

} // namespace

QVChannelUndo::QVChannelUndo(const KWString& name, const QVObjectManipulator& object, const QVChannelBase& channel)
    : QVUndoAction(name, kQVUndoState, object.getInstanceID()),
      _ref(&channel, object.getRootChannel()),
      _kept(channel.clone())
{
    // When the object has no scene, or one that is not a QVScene, _document stays null and Swap
    // falls back to the current document.
    if (auto* scene = dynamic_cast<QVScene*>(object.getScene()))
        _document = scene->getDocument();
}

QVChannelBase* QVChannelUndo::findLive(QVChannelBase* root) const
{
    // The reference keeps the channel's place among siblings of its ID: by
    // ID alone, a point's record would find the curve's first point.
    return root ? _ref.getChannel(root) : nullptr;
}

QVChannelUndo::QVChannelUndo(const KWString& name, const QVSceneNode& node, const QVChannelBase& channel)
    : QVChannelUndo(name, static_cast<const QVObjectManipulator&>(node), channel)
{
}

QVChannelUndo::~QVChannelUndo() = default;

std::vector<std::uint32_t> QVChannelUndo::notificationsAfterSwap(QVChannelBase& channel, QVObjectManipulator* object)
{
    // The tests are independent, so words add up and can repeat: a material layers folder that
    // also carries the structure flag gives 0x80000 twice.
    std::vector<std::uint32_t> words;
    if (isA<QV3DExtrusionProperties>(&channel) || isA<QVMaterialLayersFolder>(&channel))
        words.push_back(0x80000);
    if (isA<QVChannelObjectRoot>(&channel))
        words.push_back(0x1400);
    if ((isA<QVChanFootageRef>(&channel) || isA<QVChanFootageRefWithPicker>(&channel)) && isA<QVAudioTrack>(object))
        words.push_back(0x10);
    if (isA<QVChanAudioTrackRefWithPicker>(&channel) && isA<QVAudioBehavior>(object))
        words.push_back(0x10);
    if (isA<QVChannelVaryingFolder>(&channel) || channel.testFlag(kStructureChannelFlag))
        words.push_back(0x80000);
    if (isA<QVChannelEnumDimension>(&channel) && isA<QVGroup>(object))
        words.push_back(0x80000);
    if (isA<QVChanObjectManipRef>(&channel) && isA<QVBehavior>(object))
        words.push_back(0x10);
    if (isA<QVChannelEnumLayer>(&channel) || isA<QVChannelEnum>(&channel)) {
        auto* element = dynamic_cast<QVImageElement*>(object);
        // Compared by address, so only the element's own drop type channel counts; another enum
        // channel of the same element adds no word here.
        if (element && &channel == static_cast<QVChannelBase*>(&element->getDropTypeChannel())) {
            element->resetFitMode();
            words.push_back(0x80010);
        }
    }
    // Depends on the object alone: for a rotoshape, whichever channel was swapped adds this word.
    if (isA<QVRotoshape>(object))
        words.push_back(0x10000000);
    return words;
}

void QVChannelUndo::Swap()
{
    // Runs ahead of the lookups, so the base step happens even when one of them fails.
    QVUndoAction::Swap();
    // The document the record was made in; the current one for records
    // made outside a scene.
    QVDocument* document = _document ? _document : theApp ? theApp->getCurrentDoc() : nullptr;
    QVScene* scene = document ? document->getScene() : nullptr;
    QVObjectManipulator* object = scene ? scene->getObject(getObjectID()) : nullptr;
    QVChannelBase* live = object && _kept ? findLive(object->getRootChannel()) : nullptr;
    if (!live)
        return;
    // The state for the next swap must be taken before the live channel is overwritten. If it
    // cannot be cloned, nothing has changed yet and the record stays as it was.
    std::unique_ptr<QVChannelBase> now(live->clone());
    if (!now)
        return;
    if (QVRenderManager* renders = scene->getRenderManager())
        renders->abort(false);
    // Must be compared before the copy, while the two states still differ: live unlocked and kept
    // locked gives true, and 0x8C is posted below instead of 0x0C.
    const bool lockChanged = live->isLocked(false) != _kept->isLocked(false);
    // copy, not assign: some compound channels keep more than their
    // children (a gradient its stops); the name is the kept one anyway.
    // Neither touches the live channel's link to its folder.
    object->undoWillReplaceChannel(*live);
    live->undoWillReplace();
    const bool copied = live->copy(_kept.get(), false);
    // The did calls run in the reverse order of the will calls, and also after a failed copy, so
    // that each will call is matched.
    live->undoDidReplace();
    object->undoDidReplaceChannel(*live);
    if (!copied)
        return;
    // Reached only when the copy worked; otherwise the record holds on to its earlier state. The
    // former live state becomes the kept one, which is what lets the next Swap reverse this one.
    _kept = std::move(now);
    object->dirty();
    scene->updateSoloFlag();
    // The scene's own document is told first; the one used for the lookup serves only when the
    // scene has none.
    QVDocument* owner = scene->getDocument() ? scene->getDocument() : document;
    owner->postNotification(lockChanged ? 0x8C : 0x0C);
    for (std::uint32_t word : notificationsAfterSwap(*live, object))
        owner->postNotification(word);
}
