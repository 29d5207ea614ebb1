/*
 * Offers channels in a pull-down row and turns a choice into an undoable edit of a generic
 * behavior. The constructor moves the pop-up made by the base chooser into this row's own view. A
 * choice goes from setChannelCB to performChoice, which aborts renders, records undo, edits and
 * then notifies the document. Because the rebuild replaces this row, delayedRelease hands its
 * widgets to a main-loop timer before the notification goes out.
 */
#include "QVAddChanController.h"

#include <Behaviors/BHMain/BHFactories.h>
#include <Behaviors/Parameter/QVGenericBehavior.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderManager.h>

#include <paramlink/QVChannelFlags.h>

#include <runtime/Log.h>
#include <runtime/MainLoop.h>

#include <ui/Menu.h>
#include <ui/NibRegistry.h>
#include <ui/View.h>

#include <widgetry/WGPopUpButton.h>

#include <memory>
#include <vector>

namespace {

// Runs for every controller constructed; the check keeps the builder from being registered twice.
void addChanRegisterNib()
{
    if (ui::NibRegistry::contains(QVAddChanController::kNib))
        return;
    ui::NibRegistry::registerBuilder<QVAddChanController>(QVAddChanController::kNib, [](QVAddChanController& owner) {
        owner._pNibView = std::make_shared<ui::View>(ui::Rect(0, 0, 300, 22));
    });
}

} // namespace

QVAddChanController::QVAddChanController(QVGenericBehavior* behavior, YNBuildContext* context)
    : QVAddChanController(behavior, context, "QVAddChanController: Unable to load nib")
{
}

QVAddChanController::QVAddChanController(QVGenericBehavior* behavior, YNBuildContext* context, const char* failure)
    : QVChooseChanController(context), _pGenericBH(behavior)
{
    _pChanBH = behavior;
    addChanRegisterNib();
    std::shared_ptr<WGPopUpButton> popUp = _pPopUp;
    // On failure the row keeps the pop-up where the base chooser put it and still gets its menu,
    // but no box or minimum width.
    if (!ui::NibRegistry::load(kNib, *this) || !_pNibView) {
        rt::Log::error(failure);
        buildDummyMenu();
        return;
    }
    // The pull-down the chooser made sits in the nib's view.
    if (popUp) {
        popUp->removeFromSuperview();
        popUp->setFrame(ui::Rect(0, 2, 290, 18));
        _pNibView->addSubview(popUp);
    }
    setView(_pNibView);
    encloseViewInBox();
    setMinWidth(150);
    buildDummyMenu();
}

QVAddChanController::~QVAddChanController() = default;

bool QVAddChanController::isKindOfClass(const std::string& name) const
{
    return name == "QVAddChanController" || QVChooseChanController::isKindOfClass(name);
}

QVObjectManipulator* QVAddChanController::appliedToObject() const
{
    return _pGenericBH ? _pGenericBH->getSceneNode() : nullptr;
}

bool QVAddChanController::shouldIgnoreChannel(QVChannelBase* channel)
{
    if (QVChooseChanController::shouldIgnoreChannel(channel))
        return true;
    // Rejects only the root channel itself, and only when the behavior's factory is the registered
    // QVGenericBehavior_Factory instance; a null channel fails the test and is not ignored here.
    auto* custom = channel ? dynamic_cast<QVGenericBehavior*>(channel->getObjectManipulator()) : nullptr;
    return custom && channel == custom->getRootChannel() && custom->getFactory() == QVGenericBehavior_Factory::_instance;
}

void QVAddChanController::performChoice(const char* undoKey, const std::function<void(QVGenericBehavior&)>& edit)
{
    QVGenericBehavior* b = _pGenericBH;
    if (!b)
        return;
    auto* scene = dynamic_cast<QVScene*>(b->getScene());
    // Renders are aborted before the edit so that none is still reading the behavior while its
    // channels change. Without a scene, the abort and the notification are skipped but the edit
    // still happens.
    if (QVRenderManager* renders = scene ? scene->getRenderManager() : nullptr)
        renders->abort(false);
    b->addToUndo(QVLocalizedString(undoKey), 0);
    edit(*b);
    // Must come before the notification, which can lead to this row being replaced.
    delayedRelease();
    if (QVDocument* doc = scene ? scene->getDocument() : nullptr)
        doc->postNotification(0x80008);
}

void QVAddChanController::delayedRelease()
{
    _releasePending = true;
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop)
        return;
    // These copies share ownership with the members, so the widgets outlive this controller if it
    // is destroyed first. Without a main loop only the pending flag is set.
    std::vector<std::shared_ptr<void>> keep{_pPopUp, _menu, _pNibView};
    loop->performAfter(kDelayedRelease, [keep]() mutable { keep.clear(); });
}

void QVAddChanController::setChannelCB(const ui::MenuItem& item)
{
    auto* target = static_cast<QVChannelBase*>(item.representedObject());
    if (!target)
        return;
    // Capturing the raw pointer is enough, since performChoice runs the edit before it returns.
    performChoice("Undo Add Parameter To Custom Behavior", [target](QVGenericBehavior& b) { b.addChannel(target); });
}
