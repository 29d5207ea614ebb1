/*
 * Builds the rows of a time/date generator and shows only those that fit its Animate setting.
 * buildGeneratorRows creates the rows once and then calls updateAnimate, which channelChanged
 * calls again whenever the Animate channel changes. The set-to-now button has no channel of its
 * own, so it is tracked by the pointer _setToNowRow and hidden separately, also after the base
 * class has refreshed its rows.
 */
#include <Letterloom/UI/TXTimeDateGeneratorPaneController.h>

#include <Letterloom/UI/TXSetCurrentTimeDateController.h>
#include <Letterloom/UI/TXUseCurrentLocaleController.h>

#include <Letterloom/TXTimeDateGenerator.h>

#include <paneline/QVViewControllerGroup.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>

#include <ui/View.h>

TXTimeDateGenerator* TXTimeDateGeneratorPaneController::dateGenerator() const
{
    // Null when _text is unset or is another kind of generator; callers have to check.
    return dynamic_cast<TXTimeDateGenerator*>(_text);
}

void TXTimeDateGeneratorPaneController::buildGeneratorRows(QVSceneNode* node, YNBuildContext* context)
{
    auto* generator = dynamic_cast<TXTimeDateGenerator*>(node);
    QVChannelBase* folder = generatorFolder(node);
    if (!generator || !folder)
        return;
    // The rows in reading order: the moment, the button that sets it to
    // now, how it is shown, the region it is shown in, and the padding. The
    // update-time setting is kept in the file only and has no row.
    buildUIBrick(folder->getName(), folder, context, [&](QVViewControllerGroup& inner) {
        // The casts give the list a single element type, which the loop needs to deduce it.
        for (QVChannelBase* channel : {static_cast<QVChannelBase*>(generator->getAnimateChannel()),
                                       static_cast<QVChannelBase*>(generator->getValueChannel()),
                                       static_cast<QVChannelBase*>(generator->getStartChannel()),
                                       static_cast<QVChannelBase*>(generator->getEndChannel())})
            inner.augmentUIWithChan(channel, context);
        auto now = std::make_unique<TXSetCurrentTimeDateController>(generator, context);
        // The pointer is taken before the move because the group owns the row from then on;
        // _setToNowRow only observes it.
        _setToNowRow = now.get();
        inner.addController(std::move(now), true);
        for (QVChannelBase* channel : {static_cast<QVChannelBase*>(generator->getUnitsChannel()),
                                       static_cast<QVChannelBase*>(generator->getTimeStyleChannel()),
                                       static_cast<QVChannelBase*>(generator->getDateStyleChannel())})
            inner.augmentUIWithChan(channel, context);
        inner.addController(std::make_unique<TXUseCurrentLocaleController>(generator, context), true);
        inner.augmentUIWithChan(generator->getPaddingChannel(), context);
    });
    // Has to follow the building, as it hides rows that must already exist.
    updateAnimate(generator);
}

void TXTimeDateGeneratorPaneController::updateAnimate(TXTimeDateGenerator* generator)
{
    if (!generator || !generator->getAnimateChannel())
        return;
    // Animate is read at time zero whatever the current time, and any non-zero value counts as on.
    // With 1, the value row and the set-to-now button are hidden and the start and end rows shown;
    // with 0 it is the other way round.
    const bool animate = generator->getAnimateChannel()->getValueAsDouble(kCMTimeZero) != 0.0;
    matchAnimateColumns(generator->getValueChannel(), generator->getStartChannel(), generator->getEndChannel(), animate);
    setChannelRowHidden(generator->getValueChannel(), animate);
    setChannelRowHidden(generator->getStartChannel(), !animate);
    setChannelRowHidden(generator->getEndChannel(), !animate);
    hideSetToNowRow(animate);
}

void TXTimeDateGeneratorPaneController::hideSetToNowRow(bool hidden)
{
    // Returning when the state already matches spares a restack on each refresh.
    if (!_setToNowRow || !_setToNowRow->view() || _setToNowRow->view()->isHidden() == hidden)
        return;
    _setToNowRow->view()->setHidden(hidden);
    // Hiding the view alone does not lay out the group again, so the parent group is restacked to
    // account for the row.
    if (auto* group = dynamic_cast<QVViewControllerGroup*>(_setToNowRow->parentController()))
        group->restack();
}

void TXTimeDateGeneratorPaneController::updateHideShowState()
{
    // The base goes first, then the button is matched to Animate, so its state is settled last.
    QVAutoTextGeneratorController::updateHideShowState();
    TXTimeDateGenerator* generator = dateGenerator();
    if (generator && generator->getAnimateChannel())
        hideSetToNowRow(generator->getAnimateChannel()->getValueAsDouble(kCMTimeZero) != 0.0);
}

void TXTimeDateGeneratorPaneController::channelChanged(QVChannelBase* channel, const CMTime& time,
                                                       std::uint32_t qualifiers)
{
    // The rows are switched before the base handles the change, and the base is called for every
    // channel, Animate included.
    if (TXTimeDateGenerator* generator = dateGenerator(); generator && channel == generator->getAnimateChannel())
        updateAnimate(generator);
    QVAutoTextGeneratorController::channelChanged(channel, time, qualifiers);
}
