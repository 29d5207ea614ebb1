/*
 * Fills a row's place with an empty view, 170 points wide and one row high, making the view only
 * if the base class has none.
 */
#include <paneline/QVBlankController.h>

#include <paneline/QVLabeledParamController.h>
#include <paneline/YNBuildContext.h>

#include <ui/View.h>

QVBlankController::QVBlankController(QVChannelBase* channel, YNBuildContext* context)
    : QVViewController(channel, context)
{
    if (!view())
        setView(std::make_shared<ui::View>());
    view()->setFrame(ui::Rect(0, 0, YNBuildContext::kParamWidth, QVLabeledParamController::kRowHeight));
    _viewHeight = QVLabeledParamController::kRowHeight;
}
