#pragma once

#include <widgetry/WGTextField.h>
#include <widgetry/WidgetryExport.h>

#include <functional>
#include <memory>
#include <string>

/// A one-line field laid over a cell of a matrix, browser or table while its
/// text is edited in place: typing goes into it (the first key typed
/// replaces the whole text, which counts as selected), Return or Enter ends
/// the editing with the text as it stands, Escape cancels; its client hears
/// each of these. The owner adds it as a subview over the cell's edit frame,
/// makes it the window's first responder and takes it away when told.
class WG_EXPORT WGFieldEditor final : public WGTextField {
public:
    struct Client {
        /// The text as it stands after each key typed.
        std::function<void(const std::string& text)> textDidChange;
        /// Return or Enter: the text as it stands (the cell's own when
        /// nothing was typed).
        std::function<void(const std::string& text)> textDidEndEditing;
        /// Escape.
        std::function<void()> cancelEdit;
    };

    WGFieldEditor(const ui::Rect& frame, Client client);

    /// Lays the editor over its owner with the text and gives it the keys.
    static void present(const std::shared_ptr<WGFieldEditor>& editor, ui::View& owner, const std::string& text);
    /// Takes the editor away from its owner. It is kept in `ended` until the
    /// next edit (the key that ended it may still be on the stack), and the
    /// owner gets the keys back when the editor had them or nobody has them.
    static void takeAway(std::shared_ptr<WGFieldEditor>& editor, std::shared_ptr<WGFieldEditor>& ended,
                         ui::View& owner);

    void keyDown(const ui::Event& e) override;

private:
    Client _client;
};
