/*
 * Lends a text field to an owner view for editing in place and reports to a client through
 * optional callbacks. present puts the editor in and gives it the keys, keyDown sorts commit,
 * cancel and typing, and takeAway removes it and returns the keys to the owner.
 */
#include <widgetry/WGFieldEditor.h>

#include <ui/Event.h>
#include <ui/Window.h>

#include <utility>

WGFieldEditor::WGFieldEditor(const ui::Rect& frame, Client client) : WGTextField(frame), _client(std::move(client))
{
    setAction([this](WGTextField& field) {
        if (_client.textDidEndEditing)
            _client.textDidEndEditing(field.stringValue());
    });
}

void WGFieldEditor::present(const std::shared_ptr<WGFieldEditor>& editor, ui::View& owner, const std::string& text)
{
    editor->setStringValue(text);
    owner.addSubview(editor);
    if (ui::Window* w = owner.window())
        w->makeFirstResponder(editor.get());
    owner.setNeedsDisplay();
}

void WGFieldEditor::takeAway(std::shared_ptr<WGFieldEditor>& editor, std::shared_ptr<WGFieldEditor>& ended,
                             ui::View& owner)
{
    if (!editor)
        return;
    // The move empties the caller's pointer, so a repeated call stops at the check above, while
    // ended keeps the object alive through its removal.
    ended = std::move(editor);
    ui::Window* w = owner.window();
    // Asked before the removal, since afterwards the window may no longer name the editor as first
    // responder.
    const bool hadKeys = w && w->firstResponder() == ended.get();
    ended->removeFromSuperview();
    if (w && (hadKeys || !w->firstResponder()))
        w->makeFirstResponder(&owner);
    owner.setNeedsDisplay();
}

void WGFieldEditor::keyDown(const ui::Event& e)
{
    const WGEditKey key = WGEditKeyOf(e.characters);
    if (key == WGEditKey::cancel) {
        WGTextField::keyDown(e);
        if (_client.cancelEdit)
            _client.cancelEdit();
        return;
    }
    if (key == WGEditKey::commit && !isEditing()) {
        // Nothing typed: the text stays as it is.
        if (_client.textDidEndEditing)
            _client.textDidEndEditing(stringValue());
        return;
    }
    WGTextField::keyDown(e);
    if (key != WGEditKey::commit && isEditing() && _client.textDidChange)
        _client.textDidChange(editText());
}
