#pragma once

#include <ui/Geometry.h>
#include <ui/UiExport.h>

#include <cstdint>
#include <string>

namespace ui {

/// Event types, with the numbers the rest of the application stores and
/// compares.
enum class EventType : int {
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    rightMouseUp = 4,
    mouseMoved = 5,
    leftMouseDragged = 6,
    rightMouseDragged = 7,
    mouseEntered = 8,
    mouseExited = 9,
    keyDown = 10,
    keyUp = 11,
    flagsChanged = 12,
    scrollWheel = 22,
    otherMouseDown = 25,
    otherMouseUp = 26,
    otherMouseDragged = 27,
};

/// Modifier-flag bits.
using ModifierFlags = std::uint32_t;
inline constexpr ModifierFlags kCapsLockKeyMask = 0x10000;
inline constexpr ModifierFlags kShiftKeyMask = 0x20000;
inline constexpr ModifierFlags kControlKeyMask = 0x40000;
inline constexpr ModifierFlags kOptionKeyMask = 0x80000;
inline constexpr ModifierFlags kCommandKeyMask = 0x100000;
inline constexpr ModifierFlags kNumericPadKeyMask = 0x200000;
inline constexpr ModifierFlags kFunctionKeyMask = 0x800000;
inline constexpr ModifierFlags kDeviceIndependentModifierFlagsMask = 0xffff0000;

/// Characters of the special keys (in Event::characters as UTF-8).
inline constexpr char32_t kUpArrowKey = 0xF700;
inline constexpr char32_t kDownArrowKey = 0xF701;
inline constexpr char32_t kLeftArrowKey = 0xF702;
inline constexpr char32_t kRightArrowKey = 0xF703;
inline constexpr char32_t kF1Key = 0xF704; // F1 … F35 follow in order up to 0xF726
inline constexpr char32_t kInsertKey = 0xF727;
inline constexpr char32_t kDeleteFunctionKey = 0xF728;
inline constexpr char32_t kHomeKey = 0xF729;
inline constexpr char32_t kBeginKey = 0xF72A;
inline constexpr char32_t kEndKey = 0xF72B;
inline constexpr char32_t kPageUpKey = 0xF72C;
inline constexpr char32_t kPageDownKey = 0xF72D;
inline constexpr char32_t kDeleteCharacter = 127;
inline constexpr char32_t kEscapeCharacter = 27;
inline constexpr char32_t kReturnCharacter = 13;
inline constexpr char32_t kTabCharacter = 9;

/// Phases of a scroll gesture.
enum class ScrollPhase : unsigned char { none, began, changed, ended, cancelled };

/// One input event, as delivered to views and windows.
struct Event {
    EventType type = EventType::mouseMoved;
    ModifierFlags modifierFlags = 0;
    /// Seconds, in the main loop's clock.
    double timestamp = 0;
    /// In the window's coordinates (points, origin at the top left).
    Point locationInWindow;
    int clickCount = 0;
    int buttonNumber = 0;
    /// UTF-8 text of a key event, and the same key without modifiers.
    std::string characters;
    std::string charactersIgnoringModifiers;
    bool isARepeat = false;
    unsigned short keyCode = 0;
    double deltaX = 0;
    double deltaY = 0;
    ScrollPhase phase = ScrollPhase::none;
    double magnification = 0;
    double rotation = 0;
    double pressure = 0;
    Point tilt;

    bool isMouseDown() const
    {
        return type == EventType::leftMouseDown || type == EventType::rightMouseDown || type == EventType::otherMouseDown;
    }
    bool isMouseUp() const
    {
        return type == EventType::leftMouseUp || type == EventType::rightMouseUp || type == EventType::otherMouseUp;
    }
    bool isMouseDrag() const
    {
        return type == EventType::leftMouseDragged || type == EventType::rightMouseDragged ||
               type == EventType::otherMouseDragged;
    }
    bool isKey() const { return type == EventType::keyDown || type == EventType::keyUp; }
};

/// The UTF-8 form of one code point (for building key events).
UI_EXPORT std::string utf8(char32_t codePoint);

} // namespace ui
