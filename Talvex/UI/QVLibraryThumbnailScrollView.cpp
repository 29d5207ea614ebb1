/*
 * Stands between the window's events and the icon grid it encloses: drops, context clicks and
 * menus are passed to the document view when that is a thumbnail matrix, while pinches and edit
 * commands go to the library module. The matrix is looked up anew on each call, so the document
 * view may be replaced or absent. Without one, the drop calls return empty or false results and
 * clicks fall back to the base scroll view. hitTest decides which clicks arrive here, and
 * mouseDown builds on that.
 */
#include <Talvex/UI/QVLibraryThumbnailScrollView.h>

#include <Talvex/UI/QVLibraryModuleBase.h>
#include <Talvex/UI/QVLibraryThumbnailMatrix.h>

#include <ui/Menu.h>
#include <widgetry/WGScroller.h>

#include <array>

QVLibraryThumbnailScrollView::QVLibraryThumbnailScrollView(QVLibraryModuleBase* module, const ui::Rect& frame)
    : WGScrollView(frame), _module(module)
{
}

QVLibraryThumbnailScrollView::~QVLibraryThumbnailScrollView() = default;

QVLibraryThumbnailMatrix* QVLibraryThumbnailScrollView::matrix() const
{
    // A document view of another class gives null just as a missing one does, which is why callers
    // test the result.
    return dynamic_cast<QVLibraryThumbnailMatrix*>(documentView());
}

ui::View* QVLibraryThumbnailScrollView::hitTest(ui::Point p)
{
    ui::View* hit = WGScrollView::hitTest(p);
    if (!hit)
        return nullptr;
    // Climbs from the hit view through its superviews, so a name field nested in the matrix counts
    // as part of it; the climb ends at this view.
    ui::View* document = documentView();
    // The matrix and what it shows (the name being edited), or a scroller.
    for (ui::View* v = hit; v && v != this; v = v->superview())
        if (v == document)
            return hit;
    if (hit == static_cast<ui::View*>(verticalScroller()) || hit == static_cast<ui::View*>(horizontalScroller()))
        return hit;
    // What remains is the bare area around the grid, claimed here so that no inner view swallows
    // the click.
    return this;
}

bool QVLibraryThumbnailScrollView::magnifyWithEvent(const ui::Event& e)
{
    if (!_module)
        return false;
    _module->magnifyWithEvent(e.magnification);
    return true;
}

void QVLibraryThumbnailScrollView::mouseDown(const ui::Event& e)
{
    if (QVLibraryThumbnailMatrix* m = matrix()) {
        // A rename under way ends first (the typed name is taken).
        m->textDidEndEditing();
        m->selectNone();
        return;
    }
    WGScrollView::mouseDown(e);
}

void QVLibraryThumbnailScrollView::rightMouseDown(const ui::Event& e)
{
    if (QVLibraryThumbnailMatrix* m = matrix()) {
        m->rightMouseDown(e);
        return;
    }
    WGScrollView::rightMouseDown(e);
}

std::shared_ptr<ui::Menu> QVLibraryThumbnailScrollView::menuForEvent(const ui::Event& e)
{
    QVLibraryThumbnailMatrix* m = matrix();
    return m ? m->menuForEvent(e) : nullptr;
}

std::vector<std::string> QVLibraryThumbnailScrollView::registeredDraggedTypes() const
{
    QVLibraryThumbnailMatrix* m = matrix();
    return m ? m->registeredDraggedTypes() : std::vector<std::string>();
}

ui::DragOperation QVLibraryThumbnailScrollView::draggingEntered(const ui::DraggingInfo& info)
{
    QVLibraryThumbnailMatrix* m = matrix();
    return m ? m->draggingEntered(info) : ui::DragOperation{};
}

ui::DragOperation QVLibraryThumbnailScrollView::draggingUpdated(const ui::DraggingInfo& info)
{
    QVLibraryThumbnailMatrix* m = matrix();
    return m ? m->draggingUpdated(info) : ui::DragOperation{};
}

void QVLibraryThumbnailScrollView::draggingExited(const ui::DraggingInfo& info)
{
    if (QVLibraryThumbnailMatrix* m = matrix())
        m->draggingExited(info);
}

bool QVLibraryThumbnailScrollView::prepareForDragOperation(const ui::DraggingInfo& info)
{
    QVLibraryThumbnailMatrix* m = matrix();
    return m && m->prepareForDragOperation(info);
}

bool QVLibraryThumbnailScrollView::performDragOperation(const ui::DraggingInfo& info)
{
    QVLibraryThumbnailMatrix* m = matrix();
    return m && m->performDragOperation(info);
}

void QVLibraryThumbnailScrollView::concludeDragOperation(const ui::DraggingInfo& info)
{
    if (QVLibraryThumbnailMatrix* m = matrix())
        m->concludeDragOperation(info);
}

bool QVLibraryThumbnailScrollView::isEditCommand(const std::string& name)
{
    // Names are compared whole, colon and case included: "copy:" matches, "copy" does not.
    static const std::array<const char*, 7> kCommands = {"copy:",      "cut:",       "paste:",     "duplicate:",
                                                          "delete:",    "selectAll:", "selectNone:"};
    for (const char* command : kCommands)
        if (name == command)
            return true;
    return false;
}

bool QVLibraryThumbnailScrollView::respondsToCommand(const std::string& name) const
{
    // Uses the same test as perform, so a command announced for the module is also the one routed
    // to it.
    return (_module && isEditCommand(name)) || WGScrollView::respondsToCommand(name);
}

bool QVLibraryThumbnailScrollView::perform(const std::string& name, void* sender)
{
    // The module's answer is final: the base class is not tried when it returns false.
    if (_module && isEditCommand(name))
        return _module->performLibraryCommand(name, nullptr);
    return WGScrollView::perform(name, sender);
}
