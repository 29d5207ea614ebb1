#include <Letterloom/UI/TXTabStopsViewController.h>

#include <Letterloom/UI/TXTabStopController.h>

#include <Letterloom/TXTabStop.h>
#include <Letterloom/TXTextLayout.h>

#include <ui/View.h>

#include <memory>

TXTabStopsViewController::TXTabStopsViewController(QVChannelBase* channel, TXTextLayout* text, YNBuildContext* context)
    : QVViewControllerGroup(channel, context), _text(text)
{
    buildWithContext(context);
}

void TXTabStopsViewController::buildWithContext(YNBuildContext* context)
{
    if (!_text)
        return;
    for (TXTabStop* tab : _text->getTabs())
        if (tab)
            addController(std::make_unique<TXTabStopController>(tab, _text, context), true);
}

std::vector<TXTabStopController*> TXTabStopsViewController::tabControllers() const
{
    std::vector<TXTabStopController*> rows;
    for (const auto& child : controllers())
        if (auto* row = dynamic_cast<TXTabStopController*>(child.get()))
            rows.push_back(row);
    return rows;
}

void TXTabStopsViewController::notify(std::uint32_t)
{
    for (TXTabStopController* row : tabControllers())
        row->update();
}

void TXTabStopsViewController::setIsEnabled(bool on)
{
    for (TXTabStopController* row : tabControllers())
        row->setIsEnabled(on);
}

void TXTabStopsViewController::deleteTabControllers()
{
    while (!controllers().empty())
        removeController(controllers().front().get());
    addOrResetAssociatedChannel(nullptr, false, false);
}
