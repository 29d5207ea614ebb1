/*
 * Turns the inherited add row into a removal row: the constructor retitles the pop-up, the two
 * ignore rules narrow what is offered, and a chosen item hands its channel to setChannelCB, which
 * removes it through performChoice.
 */
#include "QVRemoveChanController.h"

#include <Behaviors/Parameter/QVGenericBehavior.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderManager.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVCompoundChannel.h>

#include <ui/Menu.h>

#include <widgetry/WGPopUpButton.h>

QVRemoveChanController::QVRemoveChanController(QVGenericBehavior* behavior, YNBuildContext* context)
    : QVAddChanController(behavior, context, "QVRemoveChanController: Unable to load nib")
{
    if (_pPopUp) {
        // Emptying the pop-up first makes the remove title item 0, the one selected next.
        _pPopUp->removeAllItems();
        _pPopUp->addItemWithTitle(QVLocalizedString("Generic Behavior Remove").toUTF8());
        _pPopUp->selectItemAtIndex(0);
    }
    buildDummyMenu();
}

bool QVRemoveChanController::isKindOfClass(const std::string& name) const
{
    return name == "QVRemoveChanController" || QVAddChanController::isKindOfClass(name);
}

QVObjectManipulator* QVRemoveChanController::appliedToObject() const { return _pGenericBH; }

bool QVRemoveChanController::shouldIgnoreChannel(QVChannelBase* channel)
{
    // Calls the chooser's rule by name, so an override in QVAddChanController would be bypassed.
    // The null test must stay ahead of getFlags().
    return QVChooseChanController::shouldIgnoreChannel(channel) || !channel ||
           (channel->getFlags() & kQVChannelFlagHidden) != 0;
}

bool QVRemoveChanController::shouldIgnoreSubchannels(QVChannelBase* folder)
{
    return dynamic_cast<QVCompoundChannel*>(folder) != nullptr;
}

void QVRemoveChanController::setChannelCB(const ui::MenuItem& item)
{
    // The cast is unchecked: a represented object must be a QVChannelBase. Items without one do
    // nothing.
    auto* added = static_cast<QVChannelBase*>(item.representedObject());
    if (!added)
        return;
    performChoice("Undo Remove Parameter From Custom Behavior",
                  [added](QVGenericBehavior& b) { b.removeChannel(added); });
}
