/*
 * Decides where each main module goes while the project window's module tree is put together. The
 * root module owns a delegate that is handed each insertion's context and answers it with the
 * operation and reference module changed. The references form a chain from the toolbar: canvas
 * then tabs in the "Cinema" layout, tabs then canvas in any other, so each module is placed
 * against one nearer the toolbar.
 */
#include <Talvex/UI/QVMainContainerModule.h>

#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVLayerAudioContainerModule.h>
#include <Talvex/UI/QVLibraryInspectorContainerModule.h>
#include <Talvex/UI/QVMainTimingModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVToolbarModule.h>

#include <widgetry/WGModuleLayoutManager.h>

#include <string>

const char* const QVToolbarModuleID = "QVToolbar";
const char* const QVSecondaryToolbarModuleID = "QVSecondaryToolbar";
const char* const kNtfyPaneVisibilityChanged = "QVObserver::PaneVisibilityChanged";

WGContainerInsertContext QVMainContainerModuleDelegate::containerModule(
    WGContainerModule& container, WGViewModule& submodule, const WGContainerInsertContext& context)
{
    WGContainerInsertContext placed = context;
    auto* controller = dynamic_cast<QVProjectWindowController*>(container.windowController());
    // In a window of another controller there are no main modules to refer to, so the context goes
    // back unchanged.
    if (!controller)
        return placed;
    const bool cinema = WGModuleLayoutManager::sharedInstance().currentModuleLayout().displayName == "Cinema";
    if (dynamic_cast<QVLayerAudioContainerModule*>(&submodule)) {
        placed.operation = cinema ? WGContainerOperationInsertLeftNewParent : WGContainerOperationInsertTop;
        placed.referenceModule = cinema ? static_cast<WGViewModule*>(controller->mainCanvasModule())
                                        : static_cast<WGViewModule*>(controller->mainToolbarModule());
    } else if (dynamic_cast<QVCanvasModule*>(&submodule)) {
        placed.operation = cinema ? WGContainerOperationInsertTop : WGContainerOperationInsertRight;
        placed.referenceModule = cinema ? static_cast<WGViewModule*>(controller->mainToolbarModule())
                                        : static_cast<WGViewModule*>(controller->mainLayerAudioContainerModule());
    } else if (dynamic_cast<QVLibraryInspectorContainerModule*>(&submodule)) {
        // The library and inspector tabs right of the canvas.
        placed.operation = WGContainerOperationInsertRight;
        placed.referenceModule = controller->mainCanvasModule();
    } else if (dynamic_cast<QVMainTimingModule*>(&submodule)) {
        placed.referenceModule = controller->mainToolbarModule();
        // Below the toolbar's parent when the toolbar's grandparent holds
        // that parent alone; else in a new parent. A toolbar too near the
        // root to have a grandparent counts as "not one".
        const WGContainerNode* node = nullptr;
        // Every step may find nothing: no main container, no toolbar node or no grandparent each
        // leave grand null, which selects the new-parent operation below.
        if (auto* main = controller->mainContainerModule())
            node = main->nodeOfItemWithIdentifier(QVToolbarModuleID);
        const WGContainerNode* grand = node && node->parentNode() ? node->parentNode()->parentNode() : nullptr;
        // The operation is a string, put together from a base constant and a suffix. A grandparent
        // with one subnode gives the "InsertIntoParent" form; with two, the "NewParent" form.
        placed.operation = grand && grand->subnodes().size() == 1
                               ? std::string(WGContainerOperationInsertBelow) + "InsertIntoParent"
                               : std::string(WGContainerOperationInsertLeftBelowOutside) + "NewParent";
    }
    return placed;
}

QVMainContainerModule::QVMainContainerModule()
    : WGContainerModule("QVMainContainer", Direction::column),
      _qvMainContainerModuleDelegate(std::make_unique<QVMainContainerModuleDelegate>())
{
    setDelegate(_qvMainContainerModuleDelegate.get());
}

// The base class outlives this class's members, so its raw pointer is cleared before the
// unique_ptr destroys the delegate.
QVMainContainerModule::~QVMainContainerModule() { setDelegate(nullptr); }
