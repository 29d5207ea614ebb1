/*
 * Turns a drop zone back to its earlier type and name, or converts it again. Swap switches undo
 * registration off around the work and picks undo or redo by the document's state. Undo and redo
 * can also be called directly, so they repeat the checks for scene, document and element; the
 * document-type undo calls undo this way.
 */
#include <Talvex/Undo/QVDropZoneTypeUndo.h>

#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>

#include <runtime/UndoManager.h>

namespace {

QVImageElement* imageElement(QVScene* scene, std::uint32_t id)
{
    // ID 0 stands for no element. An object that is not an image element gives null as well.
    return id ? dynamic_cast<QVImageElement*>(scene->getObject(id)) : nullptr;
}

// Converts the element to `type` without creating missing drop zones and,
// when that worked, names it `name` (not undoable: the undo record itself
// is what puts it back).
void convertAndRename(QVImageElement& element, int type, const std::string& name)
{
    // Receives what this conversion records and is then dropped, so the undo record itself stays
    // untouched.
    QVDropZoneTypeUndoParams scratch;
    if (element.convertDropZoneToDropZoneTypeValue(type, false, scratch))
        element.setName(KWString(name), false);
}

} // namespace

QVDropZoneTypeUndo::QVDropZoneTypeUndo(QVScene* scene, const QVDropZoneTypeUndoParams& params)
    : _scene(scene), _params(params)
{
}

QVDropZoneTypeUndo::~QVDropZoneTypeUndo() = default;

void QVDropZoneTypeUndo::Swap()
{
    QVUndoAction::Swap();
    if (!_scene || !imageElement(_scene, _params.dropZoneID) || !_scene->getDocument())
        return;
    QVDocument* document = _scene->getDocument();
    rt::UndoManager* manager = document->getUndoManager();
    // Keeps the conversions below from registering undo steps of their own; the matching enable
    // call follows once they are done.
    if (manager)
        manager->disableUndoRegistration();
    if (document->isUndoing())
        undo(true);
    else
        redo();
    if (manager)
        manager->enableUndoRegistration();
}

void QVDropZoneTypeUndo::undo(bool restoreOthers)
{
    if (!_scene || !_scene->getDocument())
        return;
    QVImageElement* element = imageElement(_scene, _params.dropZoneID);
    if (!element)
        return;
    // Created nodes go before any zone is converted back, so the lookups below no longer meet
    // them.
    _scene->deleteNodes(_params.createdNodeIDs, 0, KWString(), 8, false);
    if (restoreOthers) {
        auto restore = [&](std::uint32_t id, int type, const std::string& name) {
            // The changed element is left out here because it gets its own previous type and name
            // at the end.
            if (id == _params.dropZoneID)
                return;
            if (QVImageElement* other = imageElement(_scene, id))
                convertAndRename(*other, type, name);
        };
        // Background zones return to the plain type; one without a recorded name gets an empty
        // name.
        for (std::uint32_t id : _params.backgroundZoneIDs) {
            auto name = _params.backgroundZoneNames.find(id);
            restore(id, QVImageElement::kDropZonePlain,
                    name != _params.backgroundZoneNames.end() ? name->second : std::string());
        }
        // These four IDs are 0 when no such zone was recorded, and the lookup then skips them.
        restore(_params.titleSourceZoneID, QVImageElement::kDropZoneEffectSource, _params.titleSourceZoneName);
        restore(_params.sourceZoneID, QVImageElement::kDropZoneEffectSource, _params.sourceZoneName);
        restore(_params.transitionAZoneID, QVImageElement::kDropZoneTransitionA, _params.transitionAZoneName);
        restore(_params.transitionBZoneID, QVImageElement::kDropZoneTransitionB, _params.transitionBZoneName);
    }
    // The element may have gone with the created nodes.
    if ((element = imageElement(_scene, _params.dropZoneID)))
        convertAndRename(*element, _params.previousType, _params.previousName);
    _scene->getDocument()->postNotification(0x8);
}

void QVDropZoneTypeUndo::redo()
{
    if (!_scene || !_scene->getDocument())
        return;
    QVImageElement* element = imageElement(_scene, _params.dropZoneID);
    if (!element)
        return;
    // Copied out first because _params is also handed to the conversion, which refills it.
    const std::int32_t type = _params.newType;
    element->convertDropZoneToDropZoneTypeValue(type, true, _params);
    _scene->getDocument()->postNotification(0x8);
}
