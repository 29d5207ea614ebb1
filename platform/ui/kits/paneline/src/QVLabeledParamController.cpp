/*
 * Lays out one inspector row: a label column, a value area and, where wanted, an animation control
 * at the right end. buildRow fills an ordinary row, while buildHeading turns a still empty folder
 * row into a heading across both columns. The child list owns the label and the heading, and the
 * members only point to them. Later width changes arrive through resizeColumnsLabelWidth, which
 * adjusts the parts to the new columns.
 */
#include <paneline/QVLabeledParamController.h>

#include <paneline/QVChanLabelController.h>
#include <paneline/QVControllerClasses.h>
#include <paneline/YNAnimController.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>

#include <ui/View.h>

#include <algorithm>

QVLabeledParamController::QVLabeledParamController(QVChannelBase* channel, YNBuildContext* context)
    : QVViewController(channel, context), _labelWidth(YNBuildContext::kLabelWidth),
      _paramWidth(YNBuildContext::kParamWidth)
{
    pView->setFrame(ui::Rect(0, 0, 0, kRowHeight));
    _animInHeading = context && context->boolValue("WantsAnimControlInBrickHeading").value_or(false);
}

void QVLabeledParamController::buildRow(YNBuildContext* context, bool withLabel, bool withAnim)
{
    pView->setFrame(ui::Rect(0, 0, _labelWidth + _paramWidth, kRowHeight));
    _viewHeight = kRowHeight;
    if (withLabel) {
        // The plain pointer is taken before the label moves into the child list, which owns it
        // from then on.
        std::unique_ptr<QVChanLabelController> label = QVControllerClasses::makeLabel(pChan, context);
        _label = label.get();
        pView->addSubview(label->sharedView());
        // Passing false adds the child without stacking it: its view already lies inside the row
        // and must not be put below it.
        addController(std::move(label), false);
    }
    auto* value = dynamic_cast<QVChannel*>(pChan);
    const bool wantsAnim = withAnim && !isHUD() && context && context->shouldDisplayAnimIndicator();
    // Only a keyframable value channel gets the control, and only outside a HUD when the context
    // asks for it. _hasAnim then makes valueFrame leave room for it.
    if (wantsAnim && value && value->isKeyframable()) {
        addAnimControllerToController(this, pChan, context);
        _hasAnim = true;
    }
}

void QVLabeledParamController::buildHeading(YNBuildContext* context)
{
    // Works only on a folder's row that nothing has been added to, so a second call, or a call
    // after buildRow, changes nothing.
    if (_headingLabel || _label || _hasAnim || !controllers().empty() || !pView || !pView->subviews().empty() ||
        !dynamic_cast<QVChannelFolder*>(pChan))
        return;
    std::unique_ptr<QVViewController> heading = QVControllerClasses::makeFolderHeading(pChan, context);
    if (!heading || !heading->view())
        return;
    if (auto* label = dynamic_cast<QVFolderLabelController*>(heading.get()))
        label->setIsDisclosureButtonHidden(true);
    const ui::Rect f = heading->view()->frame();
    // A heading taller than kRowHeight makes the row grow; a lower one leaves it at kRowHeight.
    pView->setFrame(ui::Rect(0, 0, _labelWidth + _paramWidth, std::max(kRowHeight, f.height())));
    _viewHeight = pView->frame().height();
    _headingLabel = heading.get();
    pView->addSubview(heading->sharedView());
    addController(std::move(heading), false);
    // A heading made for a context that asked for it carries the folder's
    // animation control at its right end (the heading's label stops short
    // of it).
    if (_animInHeading && !isHUD() && !context->isHUD() && context->shouldDisplayAnimIndicator()) {
        addAnimControllerToController(this, pChan, context);
        _hasAnim = true;
        // Comes after _hasAnim is set, because the space kept for the control is worked out from
        // that flag.
        layOutHeading();
    }
}

void QVLabeledParamController::layOutHeading()
{
    if (!_headingLabel || !_headingLabel->view() || !pView)
        return;
    const ui::Rect row = pView->frame();
    const double anim = _hasAnim ? YNAnimController::defaultWidth() : 0;
    const ui::Rect label = _headingLabel->view()->frame();
    // The label keeps its left edge and gives up only the width the control needs. In a row 300
    // wide, with a control 20 wide and a label starting at 10, the label becomes 270 wide.
    _headingLabel->view()->setFrame(
        ui::Rect(label.minX(), label.minY(), std::max(0.0, row.width() - anim - label.minX()), label.height()));
    for (const auto& child : controllers())
        if (auto* control = dynamic_cast<YNAnimController*>(child.get()))
            control->view()->setFrame(ui::Rect(row.width() - anim, 0, anim, row.height()));
}

ui::Rect QVLabeledParamController::valueFrame() const
{
    const double anim = _hasAnim ? YNAnimController::defaultWidth() : 0;
    // With the label hidden or absent, the value starts at the left edge and takes over the label
    // column.
    const double x = isLabelHidden() || !_label ? 0 : _labelWidth;
    // For a row 300 wide, a label column of 100 and a control of 20, the value gets 300 - 100 - 20
    // - 4 = 176.
    const double width = pView->frame().width() - x - anim - 4;
    return ui::Rect(x, 2, std::max(0.0, width), kRowHeight - 4);
}

std::string QVLabeledParamController::displayedValue()
{
    return {};
}

bool QVLabeledParamController::setValueFromString(const std::string&)
{
    return false;
}

void QVLabeledParamController::resizeColumnsLabelWidth(double labelWidth, double paramWidth)
{
    // Stored here because the branch below returns before the general assignment is reached.
    if (_headingLabel) {
        _labelWidth = labelWidth;
        _paramWidth = paramWidth;
    }
    if (_headingLabel || (!_label && !_hasAnim && pView->frame().width() == 0)) {
        QVViewController::resizeColumnsLabelWidth(labelWidth, paramWidth);
        // Only a heading that carries the animation control is laid out
        // again: the others keep their label's own width (a wider label
        // would cover the controls beside it).
        if (_animInHeading && _hasAnim)
            layOutHeading();
        return;
    }
    _labelWidth = labelWidth;
    _paramWidth = paramWidth;
    const ui::Rect f = pView->frame();
    pView->setFrame(ui::Rect(f.minX(), f.minY(), labelWidth + paramWidth, f.height()));
    if (_label) {
        const ui::Rect l = _label->view()->frame();
        _label->view()->setFrame(ui::Rect(0, l.minY(), labelWidth, l.height()));
        _label->fitLabelText(labelWidth);
    }
    for (const auto& child : controllers())
        if (auto* anim = dynamic_cast<YNAnimController*>(child.get()))
            anim->view()->setFrame(ui::Rect(labelWidth + paramWidth - YNAnimController::defaultWidth(), 0,
                                            YNAnimController::defaultWidth(), f.height()));
    // valueFrame reads the label width and the view's width, so the value is laid out only after
    // both have been updated.
    layOutValue();
    layOutRowButton();
}

void QVLabeledParamController::setIsLabelHidden(bool hidden)
{
    // The base class stores the flag first, since valueFrame asks isLabelHidden when the value is
    // laid out again.
    QVViewController::setIsLabelHidden(hidden);
    if (_label)
        _label->setIsLabelHidden(hidden);
    layOutValue();
}
