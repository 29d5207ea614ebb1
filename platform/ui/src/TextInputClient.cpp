/*
 * Remembers which client has the text focus, without owning it. A client resigns on destruction,
 * which leaves another client's focus untouched.
 */
#include <ui/TextInputClient.h>

namespace ui {

namespace {
TextInputClient* gFocused = nullptr;
}

TextInputClient::~TextInputClient() { resignFocus(this); }
TextInputClient* TextInputClient::focused() { return gFocused; }
void TextInputClient::setFocused(TextInputClient* client) { gFocused = client; }
void TextInputClient::resignFocus(TextInputClient* client)
{
    if (gFocused == client)
        gFocused = nullptr;
}

} // namespace ui
