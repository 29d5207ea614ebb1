/*
 * Implements the record that exchanges the canvas's current tool and onscreen-control class with a
 * kept pair. Each swap starts from the application's current document, finds the object again by
 * ID, and then goes through the document's first window controller to its main canvas.
 */
#include <Talvex/Undo/ui/QVOSCUndo.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/Viewer/Tools/QVTool.h>

QVOSCUndo::QVOSCUndo(const QVChannelObjectRoot& root, const KWUUID& toolClassID, const KWUUID& oscClassID,
                     const KWString& name)
    : QVUndoAction(name, kQVUndoState, root.getID()), _rootID(root.getID()), _toolClassID(toolClassID),
      _oscClassID(oscClassID)
{
}

QVOSCUndo::~QVOSCUndo() = default;

void QVOSCUndo::Swap()
{
    QVUndoAction::Swap();
    QVDocument* document = theApp ? theApp->getCurrentDoc() : nullptr;
    QVScene* scene = document ? document->getScene() : nullptr;
    QVObjectManipulator* object = scene ? scene->getObject(_rootID) : nullptr;
    // Only the ID is kept, so an object that has since been deleted gives null here and the swap
    // ends without touching the canvas or the kept pair.
    auto* root = object ? dynamic_cast<QVChannelObjectRoot*>(object->getRootChannel()) : nullptr;
    QVDocument* owner = scene ? scene->getDocument() : nullptr;
    if (!root || !owner)
        return;
    const std::vector<QVProjectWindowController*> controllers =
        owner->getObjCDocument() ? QVProjectWindowController::controllersOfDocument(owner->getObjCDocument())
                                 : std::vector<QVProjectWindowController*>();
    QVCanvasModule* canvas = controllers.empty() || !controllers.front() ? nullptr
                                                                          : controllers.front()->mainCanvasModule();
    if (canvas) {
        // Both current values are read before either is set, so that a tool change cannot alter
        // the control class being saved. With no current tool, a default KWUUID is kept.
        const KWUUID tool = canvas->getCurrentTool() ? canvas->getCurrentTool()->getClassID() : KWUUID();
        const KWUUID osc = canvas->getCurrentOSCClass();
        canvas->setCurrentToolID(_toolClassID, root);
        // Set after the tool, so the kept class stands whatever the tool change selected.
        canvas->setCurrentOSCClass(_oscClassID);
        _toolClassID = tool;
        _oscClassID = osc;
    }
    owner->postNotification(0x20);
}
