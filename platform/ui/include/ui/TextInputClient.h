#pragma once

#include <ui/Geometry.h>
#include <ui/UiExport.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace ui {

/// A range of UTF-16 code units of a text input client's text.
struct TextRange {
    static constexpr std::uint64_t kNotFound = std::numeric_limits<std::int64_t>::max();
    std::uint64_t location = kNotFound;
    std::uint64_t length = 0;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

/// One run of marked (composing) text and its underline: 1 thin, 2 thick.
struct MarkedTextRun {
    std::uint64_t start = 0;  ///< in the marked string, UTF-16 code units
    std::uint64_t length = 0;
    int underline = 0;
};

/// What an input method talks to: a view's client for committed text,
/// marked text and its geometry, and the editing commands that key
/// bindings name (by their selector names, "moveLeft:" …). The back-ends
/// feed it from their toolkit's input-method events; tests call it
/// directly. Strings are UTF-8.
class UI_EXPORT TextInputClient {
public:
    virtual ~TextInputClient();

    virtual void insertText(const std::string& text) = 0;
    virtual void setMarkedText(const std::string& text, const std::vector<MarkedTextRun>& runs,
                               TextRange selectedRange) = 0;
    virtual void unmarkText() = 0;
    virtual bool hasMarkedText() = 0;
    virtual TextRange markedRange() = 0;
    virtual TextRange selectedRange() = 0;
    /// The text of the range (empty when there is none).
    virtual std::string attributedSubstringFromRange(TextRange range) = 0;
    virtual std::uint64_t characterIndexForPoint(Point screenPoint) = 0;
    /// The range's first rectangle in screen coordinates.
    virtual Rect firstRectForCharacterRange(TextRange range) = 0;
    /// The attribute names the client can show in marked text; none by
    /// default (the input method then marks text plainly).
    virtual std::vector<std::string> validAttributesForMarkedText() { return {}; }
    /// Performs a command by its selector name; whether it was known.
    virtual bool doCommandBySelector(const std::string& selector) = 0;

    /// The client the window with the keyboard hands input-method events
    /// to (the current text tool of the canvas), or none. Main thread only.
    static TextInputClient* focused();
    static void setFocused(TextInputClient* client);
    /// Clears the focus when client holds it.
    static void resignFocus(TextInputClient* client);
};

} // namespace ui
