#include <widgetry/WGFieldEditor.h>

#include <ui/Event.h>

#include <utility>

WGFieldEditor::WGFieldEditor(const ui::Rect& frame, Client client) : WGTextField(frame), _client(std::move(client))
{
    setAction([this](WGTextField& field) {
        if (_client.textDidEndEditing)
            _client.textDidEndEditing(field.stringValue());
    });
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
