/*
 * Builds the parameter rows of a text-from-file generator and keeps the custom-speed row in step
 * with the speed. buildGeneratorRows stores plain pointers to some rows as it adds them, then
 * calls updateCustomSpeed for the first state; channelChanged calls it again when the speed
 * channel changes.
 */
#include <Letterloom/UI/TXTextFromFileGeneratorPaneController.h>

#include <Letterloom/UI/TXFileBrowseController.h>

#include <Letterloom/TXTextFromFileGenerator.h>

#include <paneline/QVLabeledParamController.h>
#include <paneline/QVViewControllerGroup.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelSeed.h>

TXTextFromFileGenerator* TXTextFromFileGeneratorPaneController::fileGenerator() const
{
    // Null when _text is null or another kind of object; channelChanged then returns without
    // calling the base.
    return dynamic_cast<TXTextFromFileGenerator*>(_text);
}

void TXTextFromFileGeneratorPaneController::buildGeneratorRows(QVSceneNode* node, YNBuildContext* context)
{
    auto* generator = dynamic_cast<TXTextFromFileGenerator*>(node);
    if (!generator)
        return;
    QVChannelBase* folder = TXChannelWithID(generator->getRootChannel(), TXTextFromFileGenerator::kFolderID);
    if (!folder)
        return;
    buildUIBrick(folder->getName(), folder, context, [&](QVViewControllerGroup& inner) {
        auto browse = std::make_unique<TXFileBrowseController>(generator, context);
        // Taken before the move, which leaves browse null; the group owns the row.
        _browseRow = browse.get();
        inner.addController(std::move(browse), true);
        _speedRow = appendRow(inner, generator->getSpeedChannel(), context);
        _customSpeedRow = appendRow(inner, generator->getCustomSpeedChannel(), context);
        appendRow(inner, generator->getRandomChannel(), context);
        appendRow(inner, generator->getRandomSeedChannel(), context);
    });
    // Runs after the brick because it needs the row pointers stored there.
    updateCustomSpeed(generator);
}

void TXTextFromFileGeneratorPaneController::updateCustomSpeed(TXTextFromFileGenerator* generator)
{
    if (!generator || !generator->getSpeedChannel() || !_customSpeedRow)
        return;
    // Speed 6 equals kCustomSpeed, so the row is shown and takes the speed row's label and
    // parameter widths; speed 5 hides it and leaves its widths alone.
    const bool custom = static_cast<int>(generator->getSpeedChannel()->getValueAsUint(kCMTimeZero)) == kCustomSpeed;
    if (custom)
        if (auto* speed = dynamic_cast<QVLabeledParamController*>(_speedRow))
            _customSpeedRow->resizeColumnsLabelWidth(speed->labelWidth(), speed->paramWidth());
    setChannelRowHidden(generator->getCustomSpeedChannel(), !custom);
}

void TXTextFromFileGeneratorPaneController::channelChanged(QVChannelBase* channel, const CMTime& time,
                                                          std::uint32_t qualifiers)
{
    TXTextFromFileGenerator* generator = fileGenerator();
    if (!generator)
        return;
    if (channel && channel == generator->getSpeedChannel())
        updateCustomSpeed(generator);
    QVAutoTextGeneratorController::channelChanged(channel, time, qualifiers);
}
