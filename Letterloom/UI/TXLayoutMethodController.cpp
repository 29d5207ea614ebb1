/*
 * Turns a choice in the layout method pop-up, or a typed one, into a change of the text layer.
 * Both ways end in setChannelValue, which maps the item to a method, updates the layer and posts
 * the notification once the layer is done.
 */
#include <Letterloom/UI/TXLayoutMethodController.h>

#include <Letterloom/TXTextLayout.h>

#include <paramlink/QVChannel.h>

#include <runtime/NotificationCenter.h>

#include <widgetry/WGPopUpButton.h>

TXLayoutMethodController::TXLayoutMethodController(QVChannelBase* channel, TXTextLayout* text, YNBuildContext* context)
    : QVChanEnumController(channel, context), _text(text)
{
    if (popUp())
        popUp()->setAction([this](WGPopUpButton& p) { setChannelValue(p.indexOfSelectedItem()); });
}

void TXLayoutMethodController::setValue(double value, QVChannelBase* channel, const CMTime& time)
{
    QVChanEnumController::setValue(value, channel, time);
}

void TXLayoutMethodController::setChannelValue(int itemIndex)
{
    // Ignores calls that arrive while a choice is still being applied, for instance out of
    // selectItem.
    if (_choosing)
        return;
    _choosing = true;
    // Mixed items take the first two places, so item 5 then means choice 3.
    const int choice = showsMixedItems() ? itemIndex - 2 : itemIndex;
    const auto found = displayValueMap().find(choice);
    if (found == displayValueMap().end()) {
        _choosing = false;
        selectItem(itemIndex);
        return;
    }
    const int method = static_cast<int>(found->second);
    // Must come before setLayoutMethod, while getLayoutMethod still names the method being left.
    if (_text)
        _text->cacheMargins(_text->getLayoutMethod());
    selectItem(itemIndex);
    if (_text) {
        if (!_text->isTextPathModified())
            _text->deletePathKeypoints();
        _text->setLayoutMethod(method);
    }
    _choosing = false;
    rt::NotificationCenter::defaultCenter().post(kLayoutMethodChangedNotification, this);
}

bool TXLayoutMethodController::setValueFromString(const std::string& text)
{
    // A typed choice goes the way of a choice in the pop-up.
    const std::vector<std::string> titles = choiceTitles();
    // Either the title or its zero-based position matches, so "2" picks the third title.
    for (std::size_t i = 0; i < titles.size(); ++i)
        if (titles[i] == text || std::to_string(i) == text) {
            const int offset = showsMixedItems() ? 2 : 0;
            setChannelValue(static_cast<int>(i) + offset);
            return true;
        }
    return false;
}
