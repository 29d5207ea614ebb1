/*
 * Builds the parameter rows of a number generator and keeps them in step with three of its
 * parameters. Building makes the brick first and then hides the rows that the current Animate and
 * Style values do not need; later edits arrive through channelChanged, which picks the one update
 * that concerns the channel. The updates read the channels afresh and keep no state of their own,
 * so they can be repeated.
 */
#include <Letterloom/UI/TXNumberGeneratorPaneController.h>

#include <Letterloom/UI/TXUseCurrentLocaleController.h>

#include <Letterloom/TXNumberGenerator.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <paneline/QVChanLabelController.h>
#include <paneline/QVLabeledParamController.h>
#include <paneline/QVViewControllerGroup.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelSeed.h>
#include <paramlink/QVChannelUint32.h>

TXNumberGenerator* TXNumberGeneratorPaneController::numberGenerator() const
{
    return dynamic_cast<TXNumberGenerator*>(_text);
}

void TXNumberGeneratorPaneController::buildGeneratorRows(QVSceneNode* node, YNBuildContext* context)
{
    auto* generator = dynamic_cast<TXNumberGenerator*>(node);
    QVChannelBase* folder = generatorFolder(node);
    if (!generator || !folder)
        return;
    // Value is hidden in the file (and in the inspector's flag); the pane
    // shows it.
    if (generator->getValueChannel())
        generator->getValueChannel()->resetFlag(0x400002, true);
    buildUIBrick(folder->getName(), folder, context, [&](QVViewControllerGroup& inner) {
        inner.augmentUIWithFolder(folder, context);
        inner.addController(std::make_unique<TXUseCurrentLocaleController>(generator, context), true);
    });
    // These come after the brick because they hide rows by channel, and the rows are made in it.
    updateAnimate(generator);
    updateStyle(generator);
}

void TXNumberGeneratorPaneController::updateAnimate(TXNumberGenerator* generator)
{
    if (!generator || !generator->getAnimateChannel())
        return;
    // Read at time zero, so the choice of rows does not follow the playhead; updateStyle and
    // updateRandom read their channels the same way.
    const bool animate = generator->getAnimateChannel()->getValueAsDouble(kCMTimeZero) != 0.0;
    matchAnimateColumns(generator->getValueChannel(), generator->getStartChannel(), generator->getEndChannel(), animate);
    setChannelRowHidden(generator->getValueChannel(), animate);
    // The casts give the list one element type, which a loop over a braced list needs when the
    // channel classes differ.
    for (QVChannelBase* channel : {static_cast<QVChannelBase*>(generator->getStartChannel()),
                                   static_cast<QVChannelBase*>(generator->getEndChannel()),
                                   static_cast<QVChannelBase*>(generator->getRandomChannel()),
                                   static_cast<QVChannelBase*>(generator->getRandomSeedChannel()),
                                   static_cast<QVChannelBase*>(generator->getRandomHoldFrameChannel())})
        setChannelRowHidden(channel, !animate);
}

void TXNumberGeneratorPaneController::updateStyle(TXNumberGenerator* generator)
{
    if (!generator || !generator->getStyleChannel())
        return;
    const int style = static_cast<int>(generator->getStyleChannel()->getValueAsDouble(kCMTimeZero));
    // Each row has its own test, so a style can match several: style 0 shows precision, separator
    // and minimum digits, style 4 precision and capitalise, style 3 precision alone, and style 5
    // none of the four.
    setChannelRowHidden(generator->getPrecisionChannel(), style == 5 || style == 6);
    setChannelRowHidden(generator->getThousandsSeparatorChannel(), style < 0 || style > 2);
    setChannelRowHidden(generator->getCapitalizeChannel(), style != 4);
    setChannelRowHidden(generator->getMinimumDigitsChannel(), style != 0);
}

void TXNumberGeneratorPaneController::updateRandom(TXNumberGenerator* generator)
{
    if (!generator || !generator->getRandomChannel())
        return;
    const bool random = generator->getRandomChannel()->getValueAsDouble(kCMTimeZero) != 0.0;
    // Only the label changes; a channel with no row, or with a row of another kind, is passed
    // over.
    auto relabel = [&](QVChannelBase* channel, const char* key) {
        if (auto* row = dynamic_cast<QVLabeledParamController*>(getControllerForChan(channel)))
            if (row->labelController())
                row->labelController()->setCustomLabelString(QVLocalizedString(key));
    };
    relabel(generator->getStartChannel(), random ? "Text Number Generator Min" : "Text Number Generator Start");
    relabel(generator->getEndChannel(), random ? "Text Number Generator Max" : "Text Number Generator End");
    // Enabling is separate from hiding: with Animate on and Random off the seed row is visible but
    // disabled. Visibility is left to updateAnimate.
    for (QVChannelBase* channel : {static_cast<QVChannelBase*>(generator->getRandomSeedChannel()),
                                   static_cast<QVChannelBase*>(generator->getRandomHoldFrameChannel())})
        if (QVViewController* row = getControllerForChan(channel)) {
            if (random)
                row->enable();
            else
                row->disable();
        }
}

void TXNumberGeneratorPaneController::channelChanged(QVChannelBase* channel, const CMTime& time,
                                                     std::uint32_t qualifiers)
{
    if (TXNumberGenerator* generator = numberGenerator(); generator && channel) {
        if (channel == generator->getAnimateChannel())
            updateAnimate(generator);
        else if (channel == generator->getStyleChannel())
            updateStyle(generator);
        else if (channel == generator->getRandomChannel())
            updateRandom(generator);
    }
    // The base class gets every change, including those handled above and those of a node that is
    // not a number generator.
    QVAutoTextGeneratorController::channelChanged(channel, time, qualifiers);
}
