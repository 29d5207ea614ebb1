/*
 * Passes the add/remove pop-ups' requests on to a text sequence behaviour, and resets a text
 * layer's root channel as an edit the text inspector is told about. The forwarding methods do
 * nothing, or give null, when the behaviour is missing, and those that add or remove skip a null
 * channel. The reset keeps a fixed order: announce the change, reset inside performEdit, then hold
 * updates back and report the change.
 */
#include <Letterloom/UI/TXAddRemoveChanController.h>

#include <Letterloom/UI/TXMaterialControllerDelegate.h>

#include <Letterloom/TXSequenceChannels.h>
#include <Letterloom/TXTextSequenceBehavior.h>

#include <Talvex/Channels/QVChannelBehaviorRoot.h>

#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelFlags.h>

// --- The behaviour's add/remove interface ----------------------------------------------------

void TXOldSequenceAddRemove::arAddToUndo(const KWString& name, int kind)
{
    if (_sequenceBH)
        _sequenceBH->addToUndo(name, kind);
}

void TXOldSequenceAddRemove::arAddChannel(QVChannelBase* channel)
{
    if (_sequenceBH && channel)
        _sequenceBH->addChannel(channel);
}

void TXOldSequenceAddRemove::arRemoveChannel(QVChannelBase* channel)
{
    if (_sequenceBH && channel)
        _sequenceBH->removeChannel(channel);
}

void TXOldSequenceAddRemove::arGetChannelList(std::vector<QVChannelBase*>& list)
{
    if (_sequenceBH)
        _sequenceBH->getSequenceChannels().getChannelList(list);
}

QVObjectManipulator* TXOldSequenceAddRemove::arGetObjectManipulator()
{
    // Either a missing behaviour or a missing root channel ends in null, so the caller has to
    // expect null.
    QVChannelBehaviorRoot* root = _sequenceBH ? _sequenceBH->getRootChannel() : nullptr;
    return root ? root->getManipulator() : nullptr;
}

// Asking has a side effect: a channel with the obsolete ID gets its hidden flag set before true
// comes back. Null or another ID gives false and changes nothing.
bool TXOldSequenceAddRemove::arHideChannel(QVChannelBase* channel)
{
    // The single-angle rotation gave way to the three-axis one: never
    // offered, and kept hidden.
    if (channel && channel->getID() == TXSequenceChannels::kRotationObsoleteID) {
        channel->setFlag(kQVChannelFlagHidden);
        return true;
    }
    return false;
}

// --- The controller ---------------------------------------------------------------------------

TXAddRemoveChanController::TXAddRemoveChanController(TXTextSequenceBehavior* behavior, YNBuildContext* context)
    : TXOldSequenceAddRemove(behavior),
      QVAddRemoveChanCtlr(static_cast<TXOldSequenceAddRemove*>(this), context && context->isHUD())
{
}

TXAddRemoveChanController::~TXAddRemoveChanController() = default;

bool TXAddRemoveChanController::isKindOfClass(const std::string& name) const
{
    return name == "TXAddRemoveChanController" || QVAddRemoveChanCtlr::isKindOfClass(name);
}

// --- Root channel reset -------------------------------------------------------------------------

void ResetChannelWithTextLayoutUndo(QVViewController* controller)
{
    if (!controller)
        return;
    TXMaterialControllerDelegate* inspector = TXMaterialControllerDelegate::find(controller);
    // The reset is an edit of its own, so that undo takes the channels back
    // (the layers' records of the bracket keep their text and styles only).
    bool first = true;
    // The callback runs once per channel, and the flag lets willChangeMaterial through only on the
    // first pass, before a channel has been altered. Three channels give one announcement and
    // three resets.
    controller->performEdit([&](QVChannelBase* channel) {
        if (first && inspector)
            inspector->willChangeMaterial();
        first = false;
        if (channel)
            channel->resetToDefault();
    });
    if (inspector) {
        inspector->setInhibitUpdates(true);
        inspector->didChangeMaterial(true);
    }
}

void TXTextLayoutChanObjectRootController::resetChannel(void*) { ResetChannelWithTextLayoutUndo(this); }

bool TXTextLayoutChanObjectRootController::isKindOfClass(const std::string& name) const
{
    return name == "TXTextLayoutChanObjectRootController" || QVChanObjectRootController::isKindOfClass(name);
}
