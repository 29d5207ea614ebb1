#pragma once

#include <splinery/SplineryExport.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

class WGTextField;

namespace ui {
class Application;
class Panel;
} // namespace ui

/// The pop-up in which a time is typed to move a selection to or by: a small
/// panel with one text field. Confirming (Return) ends the panel's modal
/// loop with 1, cancelling (Escape) with 0. Subclasses place the panel, give
/// the field its formatter and read the value.
///
/// Main thread only.
class SP_EXPORT QVTimingMoveController {
public:
    static constexpr double kPanelWidth = 120.0;
    static constexpr double kPanelHeight = 30.0;

    QVTimingMoveController();
    virtual ~QVTimingMoveController();
    QVTimingMoveController(const QVTimingMoveController&) = delete;
    QVTimingMoveController& operator=(const QVTimingMoveController&) = delete;

    /// Makes the panel and its field in the application; false without one.
    bool init(ui::Application* app);
    bool isInitialized() const { return static_cast<bool>(_pPanel); }
    /// Closes and drops the panel and its field (init makes them again).
    void releasePanel();

    ui::Panel* panel() const { return _pPanel.get(); }
    WGTextField* valueField() const { return _pValueField.get(); }

    /// The field's text, and where the caret stands in it (after the text
    /// handed in when the panel opened).
    const std::string& text() const { return _text; }
    std::size_t caretLocation() const { return _caret; }
    /// Replaces the field's whole text and puts the caret after it.
    void setText(std::string text);
    /// Types characters at the caret.
    void insertText(const std::string& characters);

    /// Return: the field takes the text (its formatter must read it) and the
    /// modal loop ends with 1; a text the field refuses keeps the panel open
    /// and answers false.
    bool confirm();
    /// Escape: the modal loop ends with 0.
    void cancel();

    /// Orders the panel front, runs it modally and closes it; answers the
    /// code the loop ended with (0 when it could not run).
    int runModal();

    /// Called once the panel stands in its modal loop (tests type and
    /// confirm from here, as a user would).
    static std::function<void(QVTimingMoveController&)>& modalHook();

protected:
    std::unique_ptr<ui::Panel> _pPanel;
    std::shared_ptr<WGTextField> _pValueField;

private:
    std::string _text;
    std::size_t _caret = 0;
    bool _running = false;
};
