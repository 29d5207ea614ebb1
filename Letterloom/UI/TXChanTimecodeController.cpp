/*
 * Keeps a timecode row's display mode in step with its generator's base: the constructor reads the
 * base once, then observes the base-changed notification, whose handler reads it again through
 * updateTimecodeMode().
 */
#include "TXChanTimecodeController.h"

#include <Letterloom/TXTimecodeGenerator.h>

#include <kernwell/KWTimecode.h>

const char* const TXChanTimecodeController::kNtfyTimecodeBaseChanged = "TXTimecodeBaseChanged";

TXChanTimecodeController::TXChanTimecodeController(QVChannelBase* channel, YNBuildContext* context)
    : QVChanTimecodeController(channel, context)
{
    updateTimecodeMode();
    _baseToken = rt::NotificationCenter::defaultCenter().addObserver(
        kNtfyTimecodeBaseChanged, nullptr, [this](const rt::Notification&) { updateTimecodeMode(); });
}

TXChanTimecodeController::~TXChanTimecodeController()
{
    // The observer's block captures this, so it has to be removed before the controller goes; a
    // later notification would otherwise call into a destroyed object.
    rt::NotificationCenter::defaultCenter().removeObserver(_baseToken);
}

bool TXChanTimecodeController::isKindOfClass(const std::string& name) const
{
    return name == "TXChanTimecodeController" || QVChanTimecodeController::isKindOfClass(name);
}

void TXChanTimecodeController::updateTimecodeMode()
{
    QVChannelBase* c = associatedChannel();
    auto* generator = c ? dynamic_cast<TXTimecodeGenerator*>(c->getObjectManipulator()) : nullptr;
    if (!generator)
        return;
    const int base = generator->getTimecodeBase();
    if (base != KWTimecodeMode::kOther && base != KWTimecodeMode::kNone)
        setTimecodeMode(base);
}
