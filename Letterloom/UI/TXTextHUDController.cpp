#include <Letterloom/UI/TXTextHUDController.h>

#include <Letterloom/UI/TXSequenceBHController.h>

#include <Letterloom/TXTextScrollBehavior.h>
#include <Letterloom/TXTextSequenceBehavior.h>

#include <Talvex/Channels/QVChannelBehaviorRoot.h>

#include <paneline/QVViewCtlrRoot.h>

// --- Sequence HUD ---------------------------------------------------------------------------------

TXSequenceHUDController::TXSequenceHUDController(const std::vector<QVObjectManipulator*>& objects)
    : QVAutoHUDController(objects)
{
}

TXSequenceHUDController::~TXSequenceHUDController() = default;

QVChannelBase* TXSequenceHUDController::getRootChan(QVObjectManipulator* object)
{
    auto* behavior = dynamic_cast<QVBehavior*>(object);
    return behavior ? behavior->getRootChannel() : nullptr;
}

void TXSequenceHUDController::buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects,
                                                    QVViewCtlrRoot& root, YNBuildContext& context)
{
    _sequenceBehaviors.clear();
    for (QVObjectManipulator* object : objects)
        if (auto* behavior = dynamic_cast<TXTextSequenceBehavior*>(object))
            _sequenceBehaviors.push_back(behavior);
    showHideChannels();
    QVAutoHUDController::buildUIWithObjectList(objects, root, context);
}

void TXSequenceHUDController::showHideChannelsForBehavior(TXTextSequenceBehavior& behavior)
{
    TXOldSequenceBHController::showHideChannels(behavior);
}

void TXSequenceHUDController::showHideChannels()
{
    for (TXTextSequenceBehavior* behavior : _sequenceBehaviors)
        if (behavior)
            showHideChannelsForBehavior(*behavior);
}

void TXSequenceHUDController::notify(std::uint32_t flags)
{
    if (flags & (0x4 | 0x8)) {
        showHideChannels();
        // The rows follow the flags just set.
        if (_pViewController)
            _pViewController->updateHideShowState();
    }
    QVAutoHUDController::notify(flags);
}

// --- Scroll HUD -----------------------------------------------------------------------------------

void TXTextScrollBHHUDController::buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects,
                                                        QVViewCtlrRoot& root, YNBuildContext& context)
{
    _textScrollBH = objects.empty() ? nullptr : dynamic_cast<TXTextScrollBehavior*>(objects.front());
    QVAutoBehaviorHUDController::buildUIWithObjectList(objects, root, context);
}
