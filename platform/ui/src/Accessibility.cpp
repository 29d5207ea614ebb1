/*
 * Gives each accessibility element a serial number and answers typed questions about it. A table
 * shared by the process maps serials to live elements: constructors enter them, the destructor
 * takes them out, and one lock guards it all. The typed getters go through
 * accessibilityAttributeValue and unpack its variant, so an element describes itself in one place.
 * Two free functions walk the tree and step over ignored elements.
 */
#include <ui/Accessibility.h>

#include <mutex>
#include <unordered_map>

namespace ui {

namespace {

// The pointers do not own the elements; an entry lasts as long as its element.
struct LiveElements {
    std::mutex lock;
    std::uint64_t next = 1;
    std::unordered_map<std::uint64_t, AccessibilityElement*> bySerial;
};

LiveElements& liveElements()
{
    static LiveElements* live = new LiveElements; // outlives every static element
    return *live;
}

std::uint64_t enrol(AccessibilityElement* e)
{
    LiveElements& live = liveElements();
    std::lock_guard<std::mutex> hold(live.lock);
    // Serials only count up, so that of a destroyed element finds nothing, even when a new element
    // takes the same address.
    const std::uint64_t serial = live.next++;
    live.bySerial.emplace(serial, e);
    return serial;
}

} // namespace

AccessibilityElement::AccessibilityElement() : _serial(enrol(this)) {}

// A copy is an element of its own and gets a new serial; sharing one would let the first
// destructor remove the entry for both.
AccessibilityElement::AccessibilityElement(const AccessibilityElement&) : _serial(enrol(this)) {}

AccessibilityElement::~AccessibilityElement()
{
    LiveElements& live = liveElements();
    std::lock_guard<std::mutex> hold(live.lock);
    live.bySerial.erase(_serial);
}

// Returns null for a serial that was never given out or whose element is gone. The lock covers
// only the lookup, so the caller has to see that the element lives while the pointer is in use.
AccessibilityElement* AccessibilityElement::elementWithSerial(std::uint64_t serial)
{
    LiveElements& live = liveElements();
    std::lock_guard<std::mutex> hold(live.lock);
    const auto it = live.bySerial.find(serial);
    return it == live.bySerial.end() ? nullptr : it->second;
}

bool AccessibilityElement::accessibilityIsIgnored() { return false; }

AccessibilityElement* AccessibilityElement::accessibilityHitTest(Point) { return this; }

namespace {

// An attribute that is missing or holds another type gives a default T: an empty string or list,
// false, or a null pointer. The variant is a local, so its content can be moved out.
template <class T>
T valueAs(AccessibilityElement& e, AccessibilityAttribute a)
{
    AccessibilityValue v = e.accessibilityAttributeValue(a);
    if (T* t = std::get_if<T>(&v))
        return std::move(*t);
    return T();
}

} // namespace

std::string AccessibilityElement::accessibilityRole() { return valueAs<std::string>(*this, AccessibilityAttribute::role); }

std::string AccessibilityElement::accessibilityDescriptionValue()
{
    return valueAs<std::string>(*this, AccessibilityAttribute::description);
}

// Position and size are asked for separately, and either one falls back to its default by itself.
Rect AccessibilityElement::accessibilityFrame()
{
    const Point p = valueAs<Point>(*this, AccessibilityAttribute::position);
    const Size s = valueAs<Size>(*this, AccessibilityAttribute::size);
    return Rect(p.x, p.y, s.width, s.height);
}

bool AccessibilityElement::accessibilityIsEnabled() { return valueAs<bool>(*this, AccessibilityAttribute::enabled); }

AccessibilityElement* AccessibilityElement::accessibilityParent()
{
    return valueAs<AccessibilityElement*>(*this, AccessibilityAttribute::parent);
}

std::vector<AccessibilityElement*> AccessibilityElement::accessibilityChildren()
{
    return valueAs<std::vector<AccessibilityElement*>>(*this, AccessibilityAttribute::children);
}

std::int64_t AccessibilityElement::accessibilityNumberOfCharacters()
{
    // Does not use valueAs, whose default of 0 would look like an empty text; -1 means there is no
    // count.
    AccessibilityValue v = accessibilityAttributeValue(AccessibilityAttribute::numberOfCharacters);
    const std::int64_t* n = std::get_if<std::int64_t>(&v);
    return n ? *n : -1;
}

AccessibilityRange AccessibilityElement::accessibilityVisibleCharacterRange()
{
    return valueAs<AccessibilityRange>(*this, AccessibilityAttribute::visibleCharacterRange);
}

std::string AccessibilityElement::accessibilitySelectedText()
{
    return valueAs<std::string>(*this, AccessibilityAttribute::selectedText);
}

AccessibilityRange AccessibilityElement::accessibilitySelectedTextRange()
{
    return valueAs<AccessibilityRange>(*this, AccessibilityAttribute::selectedTextRange);
}

// An ignored element is replaced, at its place in the order, by its own unignored children, at any
// depth. A button, an ignored group of two labels and a slider give button, label, label, slider.
// Null entries are dropped.
std::vector<AccessibilityElement*> accessibilityUnignoredChildren(const std::vector<AccessibilityElement*>& elements)
{
    std::vector<AccessibilityElement*> out;
    for (AccessibilityElement* e : elements) {
        if (!e)
            continue;
        if (!e->accessibilityIsIgnored()) {
            out.push_back(e);
            continue;
        }
        for (AccessibilityElement* c : accessibilityUnignoredChildren(e->accessibilityChildren()))
            out.push_back(c);
    }
    return out;
}

// The element itself is tried first, so one that is not ignored is its own answer. Null comes back
// when the chain ends, or after 1000 ignored elements.
AccessibilityElement* accessibilityUnignoredAncestor(AccessibilityElement* element)
{
    // A parent chain is a tree's: it ends, but guard against a loop anyway.
    for (int depth = 0; element && depth < 1000; ++depth) {
        if (!element->accessibilityIsIgnored())
            return element;
        element = element->accessibilityParent();
    }
    return nullptr;
}

} // namespace ui
