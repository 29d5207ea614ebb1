#pragma once

// What assistive technology reads of the interface: a tree of elements, each
// answering a few attributes by name. Views are elements; an object that
// stands for part of a view (a handle of a canvas control, the picture in a
// viewer) is an element of its own whose parent is that view. The back-ends
// publish the tree to the desktop's accessibility service.

#include <ui/Geometry.h>
#include <ui/UiExport.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace ui {

class AccessibilityElement;

/// The attributes an element answers.
enum class AccessibilityAttribute {
    role,        // string: one of the kAccessibilityRole… names
    description, // string
    position,    // Point: the top-left corner on the screen (points, y down)
    size,        // Size, in points
    enabled,     // bool
    parent,      // AccessibilityElement* (null for none)
    children,    // std::vector<AccessibilityElement*>
    // The text attributes of an element that shows a text:
    numberOfCharacters,    // std::int64_t
    visibleCharacterRange, // AccessibilityRange: the characters shown
    selectedText,          // string
    selectedTextRange,     // AccessibilityRange
};

/// A range of characters of an element's text.
struct AccessibilityRange {
    std::int64_t location = 0;
    std::int64_t length = 0;
    bool operator==(const AccessibilityRange&) const = default;
};

/// An attribute's value; std::monostate for none.
using AccessibilityValue = std::variant<std::monostate, std::string, Point, Size, bool, AccessibilityElement*,
                                        std::vector<AccessibilityElement*>, std::int64_t, AccessibilityRange>;

inline constexpr const char* kAccessibilityRoleGroup = "group";
inline constexpr const char* kAccessibilityRoleWindow = "window";
inline constexpr const char* kAccessibilityRoleImage = "image";
inline constexpr const char* kAccessibilityRoleHandle = "handle";
inline constexpr const char* kAccessibilityRoleRow = "row";
inline constexpr const char* kAccessibilityRoleText = "text";
inline constexpr const char* kAccessibilityRoleButton = "button";
inline constexpr const char* kAccessibilityRoleOutline = "outline";
inline constexpr const char* kAccessibilityRoleCell = "cell";
inline constexpr const char* kAccessibilityRoleUnknown = "unknown";

class UI_EXPORT AccessibilityElement {
public:
    AccessibilityElement();
    AccessibilityElement(const AccessibilityElement&);
    AccessibilityElement& operator=(const AccessibilityElement&) { return *this; }
    virtual ~AccessibilityElement();

    /// A number no other element made in the process has, and the element
    /// of a number while it lives (null once it is gone): back-ends that
    /// hand elements out to the desktop keep the number, not the address.
    std::uint64_t accessibilitySerial() const { return _serial; }
    static AccessibilityElement* elementWithSerial(std::uint64_t serial);

    /// The value of an attribute; none for one the element does not have.
    virtual AccessibilityValue accessibilityAttributeValue(AccessibilityAttribute attribute) = 0;
    /// Whether readers skip the element: its unignored children stand in
    /// its place among its parent's, and hits in it go to its nearest
    /// unignored ancestor. The default: not ignored.
    virtual bool accessibilityIsIgnored();
    /// The deepest element at a screen point (points, y down); the default
    /// is the element itself.
    virtual AccessibilityElement* accessibilityHitTest(Point screenPoint);

    // Typed readers of the attributes (a value of another type reads as none).
    std::string accessibilityRole();
    std::string accessibilityDescriptionValue();
    /// Position and size as one rectangle on the screen.
    Rect accessibilityFrame();
    bool accessibilityIsEnabled();
    AccessibilityElement* accessibilityParent();
    std::vector<AccessibilityElement*> accessibilityChildren();
    /// The text attributes; −1 and an empty range read as none.
    std::int64_t accessibilityNumberOfCharacters();
    AccessibilityRange accessibilityVisibleCharacterRange();
    std::string accessibilitySelectedText();
    AccessibilityRange accessibilitySelectedTextRange();

private:
    std::uint64_t _serial;
};

/// The elements of a list with every ignored one replaced, in place, by its
/// own unignored children (recursively).
UI_EXPORT std::vector<AccessibilityElement*> accessibilityUnignoredChildren(
    const std::vector<AccessibilityElement*>& elements);
/// The element itself when it is not ignored, else its nearest unignored
/// ancestor; null for none.
UI_EXPORT AccessibilityElement* accessibilityUnignoredAncestor(AccessibilityElement* element);

} // namespace ui
