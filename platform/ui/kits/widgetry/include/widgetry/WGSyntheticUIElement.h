#pragma once

#include <widgetry/WidgetryExport.h>

#include <ui/Accessibility.h>

#include <string>

class WGSyntheticUIElement;

/// Answers the attributes of the synthetic elements it is the parent of.
class WG_EXPORT WGSyntheticUIElementDelegate {
public:
    virtual ~WGSyntheticUIElementDelegate();
    /// The value of an attribute other than role, parent and children
    /// (which the element answers itself); none for one it does not have.
    virtual ui::AccessibilityValue syntheticUIElementAttributeValue(WGSyntheticUIElement& element,
                                                                    ui::AccessibilityAttribute attribute) = 0;
};

/// An accessibility element standing for a part of a view that is no view
/// of its own (the picture in a viewer). It answers its role, its parent
/// and no children itself; every other attribute is its parent's to answer
/// when the parent is a WGSyntheticUIElementDelegate, else it has none. A
/// hit test in it answers the element. The context tells the parent's
/// elements apart (null for none).
class WG_EXPORT WGSyntheticUIElement : public ui::AccessibilityElement {
public:
    WGSyntheticUIElement(std::string role, ui::AccessibilityElement* parent, const void* context = nullptr);

    const void* context() const { return _context; }

    ui::AccessibilityValue accessibilityAttributeValue(ui::AccessibilityAttribute attribute) override;
    ui::AccessibilityElement* accessibilityHitTest(ui::Point screenPoint) override;

    /// Two elements are the same element when role, parent and context agree.
    bool isEqual(const WGSyntheticUIElement& other) const;

private:
    std::string _role;
    ui::AccessibilityElement* _parent; // not owned
    const void* _context;
};
