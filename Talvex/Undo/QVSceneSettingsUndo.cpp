/*
 * Exchanges a scene's settings with the kept copy, then brings what depends on them into line:
 * footage durations when the frame duration differs, and groups when 360 mode goes on or off. Both
 * decisions are taken from the two copies before the exchange, but acted on after it, when the
 * scene already has its new settings. The scene is held by reference, so it must outlive the
 * record.
 */
#include <Talvex/Undo/QVSceneSettingsUndo.h>

#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>

#include <cmtime/CMTime.h>

#include <utility>

QVSceneSettingsUndo::QVSceneSettingsUndo(QVScene& scene)
    : QVUndoAction(KWString(), kQVUndoState, 0), _scene(scene),
      _saved(std::make_unique<QVSceneSettings>(scene.getSettings()))
{
    // Noted already here, so that a first swap that leaves 360 mode has groups to turn back.
    scene.groupsThatWouldBeConvertedTo3DFor360ProjectMode(_groupIDs);
}

QVSceneSettingsUndo::~QVSceneSettingsUndo() = default;

void QVSceneSettingsUndo::Swap()
{
    QVUndoAction::Swap();
    QVSceneSettings current(_scene.getSettings());
    _scene.setPixelAspectRatio(_saved->pixelAspectRatio);
    const bool was360 = current.is360Project();
    const bool becomes360 = _saved->is360Project();
    // Durations are compared as times, not field by field: 1/30 and 2/60 of a second are equal and
    // leave the footage alone.
    const bool rateChanges = CMTimeCompare(current.getFrameDuration(), _saved->getFrameDuration()) != 0;
    _scene.getSettings() = *_saved;
    *_saved = current;
    if (rateChanges)
        _scene.adjustFootageDurationsForFrameRate();
    if (becomes360 && !was360) {
        _groupIDs.clear();
        _scene.groupsThatWouldBeConvertedTo3DFor360ProjectMode(_groupIDs);
        _scene.didSet360ProjectMode();
    } else if (was360 && !becomes360) {
        // Each group's change is recorded, so that the swap back finds the
        // groups as the switch left them.
        QVDocument* document = _scene.getDocument();
        for (std::uint32_t id : _groupIDs) {
            auto* group = dynamic_cast<QVGroup*>(_scene.getNode(id));
            if (!group || group->getDimensionType() == 0)
                continue;
            if (document)
                document->startCaptureModifiedChannels(getName());
            group->getDimensionTypeChannel().willBeModified(0);
            group->setDimensionType(0, true);
            if (document)
                document->endCaptureModifiedChannels();
        }
        _groupIDs.clear();
    }
    if (QVDocument* document = _scene.getDocument())
        document->postNotification(0x8);
}
