/*
 * Presents a window's tree of accessibility elements to Qt's accessibility framework, which passes
 * it on to assistive programs. Qt asks the installed factory about a widget; a widget that shows
 * one of our windows gets an interface whose single child is the content view, and from there the
 * elements themselves answer for their children and parents. Element interfaces hold a serial
 * instead of a pointer and look the element up again on use, so one that outlives its element
 * answers with empty values. They are shared through a table from serial to Qt's id, which
 * interfaceFor fills and sweeps.
 */
#include "QtAccessibility.h"

#include <ui/Accessibility.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtGui/QAccessible>
#include <QtWidgets/QAccessibleWidget>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ui::qt {

namespace {

// Declared ahead because ElementAccessible calls it to reach its relatives, while its body
// constructs an ElementAccessible.
QAccessibleInterface* interfaceFor(AccessibilityElement* element, QWidget* widget);

/// Model screen coordinates (the window's frame, points) to the toolkit's
/// global ones and back.
QPointF toGlobal(QWidget* widget, Point p)
{
    Window* window = windowOfWidget(widget);
    const QPoint origin = contentOriginOnScreen(widget);
    const Point frame = window ? window->frame().origin : Point{};
    // The window's frame origin lands on the content's origin on screen. With the frame at (20,
    // 30) and the content at (100, 50), the point (25, 40) becomes (105, 60). Without a window the
    // frame counts as (0, 0), so the point is taken as an offset from the content's origin.
    return QPointF(origin.x() + (p.x - frame.x), origin.y() + (p.y - frame.y));
}

Point fromGlobal(QWidget* widget, QPoint p)
{
    Window* window = windowOfWidget(widget);
    const QPoint origin = contentOriginOnScreen(widget);
    const Point frame = window ? window->frame().origin : Point{};
    // Undoes toGlobal with the same two origins, so a change to one must be made in the other or
    // hit tests and reported rectangles drift apart.
    return {frame.x + (p.x() - origin.x()), frame.y + (p.y() - origin.y())};
}

QAccessible::Role roleOf(const std::string& role)
{
    if (role == kAccessibilityRoleWindow)
        return QAccessible::Client;
    if (role == kAccessibilityRoleGroup)
        return QAccessible::Grouping;
    if (role == kAccessibilityRoleImage)
        return QAccessible::Graphic;
    if (role == kAccessibilityRoleHandle)
        return QAccessible::Grip;
    if (role == kAccessibilityRoleRow)
        return QAccessible::Row;
    if (role == kAccessibilityRoleText)
        return QAccessible::StaticText;
    if (role == kAccessibilityRoleButton)
        return QAccessible::Button;
    if (role == kAccessibilityRoleOutline)
        return QAccessible::Tree;
    if (role == kAccessibilityRoleCell)
        return QAccessible::Cell;
    // A role without a counterpart above is still exposed, just without a kind.
    return QAccessible::NoRole;
}

/// One element of a window's tree. It keeps the element's serial, so that
/// an element that went is seen as gone, never read.
/// An element that answers a number of characters also reads as a text:
/// its description is the text, its selected range the one selection.
class ElementAccessible final : public QAccessibleInterface, public QAccessibleTextInterface {
public:
    ElementAccessible(std::uint64_t serial, QWidget* widget) : _serial(serial), _widget(widget) {}

    AccessibilityElement* element() const
    {
        // Null once the element or the widget is gone, so a non-null answer also means _widget may
        // be used. Callers look it up afresh in each method and do not keep the pointer.
        return _widget ? AccessibilityElement::elementWithSerial(_serial) : nullptr;
    }
    std::uint64_t serial() const { return _serial; }

    bool isValid() const override { return element() != nullptr; }
    // Elements are not reported as QObjects, so Qt cannot find their interfaces by object; they
    // are registered by hand in interfaceFor.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return _widget ? _widget->windowHandle() : nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        AccessibilityElement* e = element();
        if (!e)
            return nullptr;
        // The toolkit asks for the direct child holding the point: the
        // deepest hit, walked up to the child of this element.
        AccessibilityElement* hit = e->accessibilityHitTest(fromGlobal(_widget, QPoint(x, y)));
        // A hit on this element itself ends the loop at once and answers null, since no child
        // holds the point. The depth limit ends the walk should the parent links form a loop.
        for (int depth = 0; hit && hit != e && depth < 1000; ++depth) {
            AccessibilityElement* up = hit->accessibilityParent();
            if (up == e)
                return interfaceFor(hit, _widget);
            hit = up;
        }
        return nullptr;
    }
    QAccessibleInterface* parent() const override
    {
        AccessibilityElement* e = element();
        if (!e)
            return nullptr;
        if (AccessibilityElement* p = e->accessibilityParent())
            return interfaceFor(p, _widget);
        // The top of the element tree hangs under the window widget, whose interface comes from
        // windowFactory; this closes the path from any element up to the window.
        return QAccessible::queryAccessibleInterface(_widget);
    }
    QAccessibleInterface* child(int index) const override
    {
        AccessibilityElement* e = element();
        // The negative index must be turned away before the cast below, which would make it a huge
        // unsigned number.
        if (!e || index < 0)
            return nullptr;
        const std::vector<AccessibilityElement*> children = e->accessibilityChildren();
        return static_cast<std::size_t>(index) < children.size() ? interfaceFor(children[index], _widget) : nullptr;
    }
    int childCount() const override
    {
        AccessibilityElement* e = element();
        return e ? static_cast<int>(e->accessibilityChildren().size()) : 0;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        AccessibilityElement* e = element();
        const auto* other = dynamic_cast<const ElementAccessible*>(child);
        if (!e || !other)
            return -1;
        const std::vector<AccessibilityElement*> children = e->accessibilityChildren();
        // Matched by serial, because the other interface may stand for an element that is already
        // gone.
        for (std::size_t i = 0; i < children.size(); ++i)
            if (children[i]->accessibilitySerial() == other->serial())
                return static_cast<int>(i);
        return -1;
    }
    QString text(QAccessible::Text t) const override
    {
        AccessibilityElement* e = element();
        if (!e)
            return {};
        if (t == QAccessible::Name)
            return QString::fromStdString(e->accessibilityDescriptionValue());
        if (t == QAccessible::Help)
            if (auto* view = dynamic_cast<View*>(e))
                return QString::fromStdString(view->accessibilityHelp());
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        AccessibilityElement* e = element();
        // A negative count means the element is no text; zero is an empty text and still gets the
        // interface.
        if (type == QAccessible::TextInterface && e && e->accessibilityNumberOfCharacters() >= 0)
            return static_cast<QAccessibleTextInterface*>(this);
        return nullptr;
    }

    // --- Text
    QString text(int startOffset, int endOffset) const override
    {
        const QString all = fullText();
        if (startOffset < 0 || endOffset < startOffset)
            return {};
        // The end offset is exclusive: 1 to 4 of "Radius" gives "adi". An end past the text is cut
        // to what is there.
        return all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override
    {
        AccessibilityElement* e = element();
        // The clamp turns the negative count of an element that is no text into 0.
        return e ? static_cast<int>(std::max<std::int64_t>(0, e->accessibilityNumberOfCharacters())) : 0;
    }
    int selectionCount() const override
    {
        AccessibilityElement* e = element();
        // A bare insertion point has length 0 and counts as no selection; cursorPosition still
        // reports where it is.
        return e && e->accessibilitySelectedTextRange().length > 0 ? 1 : 0;
    }
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        AccessibilityElement* e = element();
        if (!e || selectionIndex != 0)
            return;
        // Qt wants start and end, the element gives start and length: location 3 with length 4
        // becomes 3 and 7.
        const AccessibilityRange r = e->accessibilitySelectedTextRange();
        *startOffset = static_cast<int>(r.location);
        *endOffset = static_cast<int>(r.location + r.length);
    }
    int cursorPosition() const override
    {
        AccessibilityElement* e = element();
        return e ? static_cast<int>(e->accessibilitySelectedTextRange().location) : 0;
    }
    // The texts are read only.
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        return {};
    }
    QRect rect() const override
    {
        AccessibilityElement* e = element();
        if (!e)
            return {};
        const Rect r = e->accessibilityFrame();
        const QPointF a = toGlobal(_widget, r.origin);
        // Origin and size are each rounded to the nearest whole number, so a width of 10.6 is
        // reported as 11 wherever the rectangle starts.
        return QRect(QPoint(static_cast<int>(std::lround(a.x())), static_cast<int>(std::lround(a.y()))),
                     QSize(static_cast<int>(std::lround(r.width())), static_cast<int>(std::lround(r.height()))));
    }
    QAccessible::Role role() const override
    {
        AccessibilityElement* e = element();
        return e ? roleOf(e->accessibilityRole()) : QAccessible::NoRole;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        AccessibilityElement* e = element();
        if (!e) {
            s.invalid = true;
            return s;
        }
        s.disabled = !e->accessibilityIsEnabled();
        // Ignored elements stay in the tree, so child indexes do not shift, and are only marked
        // invisible.
        s.invisible = e->accessibilityIsIgnored();
        return s;
    }

private:
    QString fullText() const
    {
        AccessibilityElement* e = element();
        return e ? QString::fromStdString(e->accessibilityDescriptionValue()) : QString();
    }

    std::uint64_t _serial;
    // Becomes null by itself when Qt destroys the widget, which makes element() answer null as
    // well.
    QPointer<QWidget> _widget;
};

/// The interfaces handed out, by element serial; those of elements that
/// went are dropped as new ones are made.
QHash<std::uint64_t, QAccessible::Id>& handedOut()
{
    // Holds ids, not pointers: an id whose interface Qt has deleted resolves to null, where a
    // pointer would dangle.
    static QHash<std::uint64_t, QAccessible::Id> ids;
    return ids;
}

QAccessibleInterface* interfaceFor(AccessibilityElement* element, QWidget* widget)
{
    if (!element)
        return nullptr;
    QHash<std::uint64_t, QAccessible::Id>& ids = handedOut();
    const auto found = ids.constFind(element->accessibilitySerial());
    // When the id no longer resolves, a new interface is made below and its id replaces the old
    // one under the same serial.
    if (found != ids.constEnd())
        if (QAccessibleInterface* known = QAccessible::accessibleInterface(found.value()))
            return known;
    for (auto it = ids.begin(); it != ids.end();) {
        if (!AccessibilityElement::elementWithSerial(it.key())) {
            QAccessible::deleteAccessibleInterface(it.value());
            // Continuing from the iterator erase returns is required, as the erased one is no
            // longer valid.
            it = ids.erase(it);
        } else {
            ++it;
        }
    }
    auto* made = new ElementAccessible(element->accessibilitySerial(), widget);
    // Registering hands ownership to Qt's cache, so the interface must be released with
    // deleteAccessibleInterface, never with delete.
    ids.insert(element->accessibilitySerial(), QAccessible::registerAccessibleInterface(made));
    return made;
}

/// A window widget: its one child is the window's content view.
class WindowAccessible final : public QAccessibleWidget {
public:
    explicit WindowAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Window) {}

    View* content() const
    {
        Window* w = windowOfWidget(widget());
        return w ? w->contentView() : nullptr;
    }
    int childCount() const override { return content() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override
    {
        // A window without content needs no check here, since interfaceFor answers null for a null
        // element.
        return index == 0 ? interfaceFor(content(), widget()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* e = dynamic_cast<const ElementAccessible*>(child);
        View* c = content();
        return e && c && e->serial() == c->accessibilitySerial() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        View* c = content();
        if (!c)
            return nullptr;
        const Point p = fromGlobal(widget(), QPoint(x, y));
        // Answers the content view even when something deeper lies at the point; Qt goes further
        // down by asking that interface's own childAt.
        return c->accessibilityFrame().contains(p) ? interfaceFor(c, widget()) : nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        Window* w = windowOfWidget(widget());
        if (t == QAccessible::Name && w)
            return QString::fromStdString(w->title());
        // The other texts, and the name when no window is found, come from Qt's ordinary widget
        // interface.
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* windowFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && windowOfWidget(widget))
        return new WindowAccessible(widget);
    // Null tells Qt to go on to its other factories, so menus, dialogs and other plain widgets
    // keep their usual interfaces.
    return nullptr;
}

} // namespace

// Qt caches the interface of an object once made, so this has to run before a window widget is
// first queried for the factory to take effect on it.
void installAccessibilityBridge() { QAccessible::installFactory(windowFactory); }

} // namespace ui::qt
