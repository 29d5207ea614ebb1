/*
 * Puts an animation indicator on a parameter row. The constructor makes the view and its cell, and
 * update() then feeds the cell the row's channels and state. One maker, shared by the whole
 * process, can supply the indicator; it is read during construction, so setting it later leaves
 * existing controllers as they are.
 */
#include <paneline/YNAnimController.h>

#include <paneline/QVAnimStatusCell.h>

namespace {

YNAnimController::IndicatorMaker& indicatorMaker()
{
    static YNAnimController::IndicatorMaker* maker = new YNAnimController::IndicatorMaker();
    return *maker;
}

} // namespace

YNAnimController::YNAnimController(QVChannelBase* channel, YNBuildContext* context) : QVViewController(channel, context)
{
    std::shared_ptr<QVAnimIndicator> indicator;
    if (const IndicatorMaker& maker = indicatorMaker())
        indicator = maker();
    // Covers both an unset maker and one that returned null.
    if (!indicator)
        indicator = std::make_shared<QVAnimIndicator>();
    indicator->setCell(indicator->newCellWithChannel(channel, context));
    _indicator = indicator.get();
    setView(indicator);
}

YNAnimController::~YNAnimController() = default;

QVAnimStatusCell* YNAnimController::cell() const
{
    return _indicator ? _indicator->cell() : nullptr;
}

void YNAnimController::setRowController(QVViewController* row)
{
    _row = row;
    update();
}

void YNAnimController::update()
{
    // A row set explicitly comes before the parent; with neither, the cell keeps its former state.
    QVViewController* row = _row ? _row : parentController();
    if (QVAnimStatusCell* c = cell()) {
        if (row) {
            c->setChannels(channel(), row->associatedChannelList(), row);
            c->updateState(row);
        }
    }
    QVViewController::update();
}

void YNAnimController::setIndicatorMaker(IndicatorMaker maker)
{
    indicatorMaker() = std::move(maker);
}

void addAnimControllerToController(QVViewController* controller, QVChannelBase* channel, YNBuildContext* context)
{
    if (!controller)
        return;
    auto anim = std::make_unique<YNAnimController>(channel, context);
    // Taken before the move below empties anim, because the row is set after the decoration is
    // added.
    YNAnimController* made = anim.get();
    controller->addDecoration(std::move(anim), YNAnimController::defaultWidth());
    made->setRowController(controller);
}
