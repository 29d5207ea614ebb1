/*
 * Builds a row per tab stop of the text layout and keeps no list of them: later calls find the
 * editors and labels again by walking the controller tree. The constructor builds the rows, each a
 * plain controller holding a label and a TXTabStopController side by side. notify and setIsEnabled
 * reach them through the two finders, so a part must sit exactly two levels down to be found.
 * deleteTabControllers empties the tree, after which both finders return empty lists.
 */
#include <Letterloom/UI/TXTabStopsViewController.h>

#include <Letterloom/UI/TXTabStopController.h>

#include <Letterloom/TXTabStop.h>
#include <Letterloom/TXTextLayout.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/UI/QVObjectHUDControllers.h>

#include <kernwell/KWString.h>
#include <paneline/QVKitViews.h>
#include <paneline/YNBuildContext.h>

#include <ui/View.h>

#include <memory>
#include <string>

namespace {

/// The row label's format with the tab's index in place of its "%d".
std::string tabRowLabel(const std::string& format, std::size_t index)
{
    std::string label = format;
    // The first "%d" alone is replaced: "Tab %d" with index 2 gives "Tab 2". A format without one,
    // such as "Tab", also gives "Tab 2".
    const std::size_t at = label.find("%d");
    if (at == std::string::npos)
        return label + " " + std::to_string(index);
    return label.replace(at, 2, std::to_string(index));
}

} // namespace

TXTabStopsViewController::TXTabStopsViewController(QVChannelBase* channel, TXTextLayout* text, YNBuildContext* context)
    : QVViewControllerGroup(channel, context), _text(text)
{
    buildWithContext(context);
}

void TXTabStopsViewController::buildWithContext(YNBuildContext* context)
{
    if (!_text)
        return;
    // One row per tab stop: its index as the label, its editor beside it.
    const std::string format = QVLocalizedString(KWString("Text Layout Tab Inspector View Cell")).toUTF8();
    std::size_t index = 0;
    for (TXTabStop* tab : _text->getTabs()) {
        if (!tab)
            continue;
        auto editor = std::make_unique<TXTabStopController>(tab, _text, context);
        const double width = TXTabStopController::kRowWidth, height = TXTabStopController::kRowHeight;
        auto row = std::make_unique<QVViewController>(nullptr, context);
        row->setView(std::make_shared<QVFlippedView>(ui::Rect(0, 0, YNBuildContext::kLabelWidth + width, height)));
        auto label =
            std::make_unique<QVNonChanLabelController>(ui::Rect(0, 0, YNBuildContext::kLabelWidth, height), context);
        // The index grows here and not for skipped null tabs, so the labels stay consecutive: tabs
        // A, null, B get 0 and 1.
        label->setStringValue(tabRowLabel(format, index++));
        row->addController(std::move(label), false);
        // The move left label null, so its view is reached through the row's last controller.
        row->view()->addSubview(row->controllers().back()->sharedView());
        // Shifts the editor to the right of the label. Must come before the move below, while
        // editor still points to the controller.
        if (ui::View* v = editor->view())
            v->setFrame(ui::Rect(YNBuildContext::kLabelWidth, 0, width, height));
        row->addController(std::move(editor), false);
        row->view()->addSubview(row->controllers().back()->sharedView());
        addController(std::move(row), true);
    }
}

// The pointers are borrowed from the rows, which own the editors; do not keep them past
// deleteTabControllers.
std::vector<TXTabStopController*> TXTabStopsViewController::tabControllers() const
{
    std::vector<TXTabStopController*> rows;
    for (const auto& child : controllers())
        for (const auto& part : child->controllers())
            if (auto* editor = dynamic_cast<TXTabStopController*>(part.get()))
                rows.push_back(editor);
    return rows;
}

std::vector<QVNonChanLabelController*> TXTabStopsViewController::tabLabels() const
{
    std::vector<QVNonChanLabelController*> labels;
    for (const auto& child : controllers())
        for (const auto& part : child->controllers())
            if (auto* label = dynamic_cast<QVNonChanLabelController*>(part.get()))
                labels.push_back(label);
    return labels;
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
    for (QVNonChanLabelController* label : tabLabels())
        on ? label->enable() : label->disable();
}

void TXTabStopsViewController::deleteTabControllers()
{
    // Takes the front until none is left, since removal changes the list and would upset an
    // iterator over it.
    while (!controllers().empty())
        removeController(controllers().front().get());
    addOrResetAssociatedChannel(nullptr, false, false);
}
