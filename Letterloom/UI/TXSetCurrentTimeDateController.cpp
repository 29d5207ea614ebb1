/*
 * Builds an inspector row with a single button that sets time/date generators to the present
 * moment. A press runs setCurrentTimeDate, which hands setTimeDateValue to performEdit as the
 * change to make on a channel.
 */
#include <Letterloom/UI/TXSetCurrentTimeDateController.h>

#include <Letterloom/TXTimeDateGenerator.h>

#include <Talvex/CompositorObject/QVSceneNode.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <paneline/QVKitViews.h>
#include <paneline/QVViewCtlrDelegate.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannelBase.h>

#include <widgetry/WGButton.h>

TXSetCurrentTimeDateController::TXSetCurrentTimeDateController(QVSceneNode* generator, YNBuildContext* context)
    : QVViewController(generator ? generator->getRootChannel() : nullptr, context),
      _viewName(context && context->isHUD() ? "TXSetCurrentTimeDateControllerHUD" : "TXSetCurrentTimeDateController")
{
    const double width = YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth;
    // The 22-high row leaves 1 above and below the 20-high button.
    auto view = std::make_shared<QVFlippedView>(ui::Rect(0, 0, width, 22));
    // The label column stays empty; the button starts the value column.
    _button = std::make_shared<WGButton>(ui::Rect(YNBuildContext::kLabelWidth, 1, 110, 20));
    _button->setTitle(QVLocalizedString(KWString("Text Time Date Set To Now")).toUTF8());
    _button->setAction([this](WGButton&) { setCurrentTimeDate(); });
    view->addSubview(_button);
    setView(view);
    encloseViewInBox();
    setMinWidth(150);
}

TXSetCurrentTimeDateController::~TXSetCurrentTimeDateController()
{
    // The action captures this row, while the view shares ownership of the button and may keep it
    // alive longer; clearing the action stops a later press from reaching a destroyed row.
    if (_button)
        _button->setAction(nullptr);
}

void TXSetCurrentTimeDateController::setCurrentTimeDate()
{
    // A row made with a null generator has no channel to edit.
    if (!channel())
        return;
    performEdit([this](QVChannelBase* chan) { setTimeDateValue(chan); });
}

void TXSetCurrentTimeDateController::setTimeDateValue(QVChannelBase* channel)
{
    // A null channel and an owner of another type both end as null here and are skipped.
    auto* generator = dynamic_cast<TXTimeDateGenerator*>(channel ? channel->getObjectManipulator() : nullptr);
    if (!generator)
        return;
    QVViewCtlrDelegate* d = delegate();
    // Without a delegate to supply the current time, the value is set at time zero.
    generator->setCurrentTimeDate(d ? d->currentTimeForChannel(channel) : kCMTimeZero);
}
