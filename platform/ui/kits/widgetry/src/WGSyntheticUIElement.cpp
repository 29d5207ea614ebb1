/*
 * Stands for a part of a view in the accessibility tree, answering role, parent and an empty child
 * list itself and passing other attributes to its parent.
 */
#include <widgetry/WGSyntheticUIElement.h>

#include <utility>

WGSyntheticUIElementDelegate::~WGSyntheticUIElementDelegate() = default;

WGSyntheticUIElement::WGSyntheticUIElement(std::string role, ui::AccessibilityElement* parent, const void* context)
    : _role(std::move(role)), _parent(parent), _context(context)
{
}

ui::AccessibilityValue WGSyntheticUIElement::accessibilityAttributeValue(ui::AccessibilityAttribute attribute)
{
    switch (attribute) {
    case ui::AccessibilityAttribute::role: return _role;
    case ui::AccessibilityAttribute::parent: return _parent;
    case ui::AccessibilityAttribute::children: return std::vector<ui::AccessibilityElement*>();
    default: break;
    }
    // A null parent, or one that does not implement the delegate, makes the cast null and the
    // answer empty.
    if (auto* delegate = dynamic_cast<WGSyntheticUIElementDelegate*>(_parent))
        return delegate->syntheticUIElementAttributeValue(*this, attribute);
    return {};
}

ui::AccessibilityElement* WGSyntheticUIElement::accessibilityHitTest(ui::Point) { return this; }

bool WGSyntheticUIElement::isEqual(const WGSyntheticUIElement& other) const
{
    // The context is compared by address, so separately made elements for the same part can be
    // equal.
    return _role == other._role && _parent == other._parent && _context == other._context;
}
