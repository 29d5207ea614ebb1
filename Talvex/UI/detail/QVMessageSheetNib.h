#pragma once

// The content of a sheet that asks one question: its message over Cancel and
// an action button, for controllers holding `_contentView`, `_okButton` and
// `_cancelButton`.

#include <Talvex/Application/QVLocalizedString.h>

#include <ui/View.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGTextField.h>

#include <memory>

template <class Owner>
void QVBuildMessageSheetContent(Owner& owner, const char* messageKey, const char* cancelKey, const char* okKey,
                                void (Owner::*ok)(), void (Owner::*cancel)())
{
    auto content = std::make_shared<ui::View>(ui::Rect(0, 0, 420, 110));
    auto text = std::make_shared<WGTextField>(ui::Rect(16, 16, 388, 40));
    text->setStringValue(QVLocalizedUTF8(messageKey));
    text->setEditable(false);
    content->addSubview(text);
    owner._cancelButton = std::make_shared<WGButton>(ui::Rect(224, 70, 84, 24));
    owner._cancelButton->setTitle(QVLocalizedUTF8(cancelKey));
    owner._okButton = std::make_shared<WGButton>(ui::Rect(320, 70, 84, 24));
    owner._okButton->setTitle(QVLocalizedUTF8(okKey));
    content->addSubview(owner._cancelButton);
    content->addSubview(owner._okButton);
    Owner* self = &owner;
    owner._okButton->setAction([self, ok](WGButton&) { (self->*ok)(); });
    owner._cancelButton->setAction([self, cancel](WGButton&) { (self->*cancel)(); });
    owner._contentView = content;
}
