/*
 * Builds the generator's parameter rows and keeps two of them in step with its settings. The Value
 * and Offset rows are both built, and the Current Timecode channel then decides which of them is
 * hidden. Changes come in through channelChanged, which updates the affected rows and then passes
 * the change on to the inherited handler.
 */
#include <Letterloom/UI/TXTimecodeGeneratorPaneController.h>

#include <Letterloom/UI/TXChanTimecodeController.h>

#include <Letterloom/TXTimecodeGenerator.h>

#include <paneline/QVViewControllerGroup.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelTimecode.h>

#include <functional>

TXTimecodeGenerator* TXTimecodeGeneratorPaneController::timecodeGenerator() const
{
    return dynamic_cast<TXTimecodeGenerator*>(_text);
}

void TXTimecodeGeneratorPaneController::buildGeneratorRows(QVSceneNode* node, YNBuildContext* context)
{
    auto* generator = dynamic_cast<TXTimecodeGenerator*>(node);
    QVChannelBase* folder = generatorFolder(node);
    if (!generator || !folder)
        return;
    // The timecode is drawn on a background rectangle: its colour, a
    // channel of the layer, is edited with the generator's parameters.
    QVChannelBase* background = generator->getObjectFolder().getChildWithID(TXTextLayout::kBackgroundColorID);
    buildUIBrick(folder->getName(), folder, context, [&](QVViewControllerGroup& inner) {
        inner.augmentUIWithFolder(folder, context);
        if (background)
            inner.augmentUIWithChan(background, context);
    });
    // One of the two rows can be hidden only once the brick has built them, so the first update
    // comes last.
    updateCurrentTimecode(generator);
}

TXChanTimecodeController* TXTimecodeGeneratorPaneController::timecodeControllerForChan(QVChannelBase* channel)
{
    // The search goes depth first through the row's child controllers; it is a std::function so
    // that the lambda can call itself.
    std::function<TXChanTimecodeController*(QVViewController*)> find = [&](QVViewController* at) {
        if (auto* timecode = dynamic_cast<TXChanTimecodeController*>(at))
            return timecode;
        for (const auto& child : at->controllers())
            if (TXChanTimecodeController* found = find(child.get()))
                return found;
        return static_cast<TXChanTimecodeController*>(nullptr);
    };
    QVViewController* row = getControllerForChan(channel);
    return row ? find(row) : nullptr;
}

void TXTimecodeGeneratorPaneController::updateCurrentTimecode(TXTimecodeGenerator* generator)
{
    if (!generator || !generator->getCurrentTimecodeChannel())
        return;
    // The switch is read at time zero, whatever time the change came with. A value of 1 hides
    // Value and shows Offset; 0 does the reverse.
    const bool current = generator->getCurrentTimecodeChannel()->getValueAsDouble(kCMTimeZero) != 0.0;
    setChannelRowHidden(generator->getValueChannel(), current);
    setChannelRowHidden(generator->getOffsetChannel(), !current);
}

void TXTimecodeGeneratorPaneController::channelChanged(QVChannelBase* channel, const CMTime& time,
                                                       std::uint32_t qualifiers)
{
    if (TXTimecodeGenerator* generator = timecodeGenerator(); generator && channel) {
        if (channel == generator->getCurrentTimecodeChannel()) {
            updateCurrentTimecode(generator);
        } else if (channel == generator->getTimecodeBaseChannel()) {
            // The hidden row gets the new mode too, so it is already right when Current Timecode
            // brings it back. A row without a timecode control is passed over.
            for (QVChannelBase* row : {static_cast<QVChannelBase*>(generator->getValueChannel()),
                                       static_cast<QVChannelBase*>(generator->getOffsetChannel())})
                if (TXChanTimecodeController* timecode = timecodeControllerForChan(row))
                    timecode->updateTimecodeMode();
        }
    }
    QVAutoTextGeneratorController::channelChanged(channel, time, qualifiers);
}
