#pragma once

// The content of a sheet that asks one question: its message over Cancel and
// an action button, for controllers holding `_contentView`, `_okButton` and
// `_cancelButton`.

#include <Talvex/Application/QVLocalizedString.h>

#include <ui/View.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGTextField.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

template <class Owner>
void QVBuildMessageSheetContent(Owner& owner, const char* messageKey, const char* cancelKey, const char* okKey,
                                void (Owner::*ok)(), void (Owner::*cancel)())
{
    auto content = std::make_shared<ui::View>(ui::Rect(0, 0, 420, 110));
    // The message wraps onto the lines its box holds; each button is as
    // wide as its title needs (at least 84 points), the action button at
    // the right edge and Cancel to its left.
    auto text = std::make_shared<WGTextField>(ui::Rect(16, 16, 388, 40));
    text->setStringValue(QVLocalizedUTF8(messageKey));
    text->setEditable(false);
    text->setWraps(true);
    content->addSubview(text);
    auto buttonWidth = [](const std::string& title) {
        WGTextField measure;
        measure.setStringValue(title);
        return std::max(84.0, std::ceil(measure.fittingSize(1e6).width) + 24);
    };
    const std::string cancelTitle = QVLocalizedUTF8(cancelKey);
    const std::string okTitle = QVLocalizedUTF8(okKey);
    const double okWidth = buttonWidth(okTitle);
    const double cancelWidth = buttonWidth(cancelTitle);
    owner._okButton = std::make_shared<WGButton>(ui::Rect(404 - okWidth, 70, okWidth, 24));
    owner._okButton->setTitle(okTitle);
    owner._cancelButton = std::make_shared<WGButton>(ui::Rect(404 - okWidth - 12 - cancelWidth, 70, cancelWidth, 24));
    owner._cancelButton->setTitle(cancelTitle);
    content->addSubview(owner._cancelButton);
    content->addSubview(owner._okButton);
    Owner* self = &owner;
    owner._okButton->setAction([self, ok](WGButton&) { (self->*ok)(); });
    owner._cancelButton->setAction([self, cancel](WGButton&) { (self->*cancel)(); });
    owner._contentView = content;
}
