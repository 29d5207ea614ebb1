/*
 * Takes template files dropped on the scroll view into the collection selected in the manager, and
 * passes clicks and context menus on to its document view. tmDropTarget turns the selection into a
 * collection and the one extension it takes; the hover answer and the drop each ask it afresh, so
 * a selection changed in between counts. filePaths splits the pasteboard's names for both. The
 * overloads taking a DraggingInfo only unwrap its pasteboard.
 */
#include <Talvex/UI/TMScrollView.h>

#include <Talvex/UI/TMMatrix.h>

#include <Talvex/Library/QVFileManagerAdditions.h>
#include <Talvex/Library/TMCollection.h>
#include <Talvex/Library/TMManager.h>

#include <runtime/Interaction.h>
#include <runtime/Log.h>
#include <runtime/NotificationCenter.h>
#include <runtime/Pasteboard.h>

namespace {

// The collection a drop goes to and the extension it takes: a user
// collection (not a header) of compositions, effects or transitions.
TMCollection* tmDropTarget(TMManager& manager, std::string& extension)
{
    // The cast gives null for no selection and for an item that is no collection, so one test
    // covers both. On a null return the extension is left as it was; callers must test the pointer
    // before using it.
    auto* collection = dynamic_cast<TMCollection*>(manager.selectedItem());
    if (collection == nullptr || collection->isHeader() || collection->isSystemCollection())
        return nullptr;
    switch (collection->collectionType()) {
    case 3:
        extension = "plxn";
        break;
    case 4:
        extension = "plxe";
        break;
    case 6:
        extension = "plxt";
        break;
    default:
        return nullptr;
    }
    return collection;
}

} // namespace

TMScrollView::TMScrollView(const ui::Rect& frame) : WGScrollView(frame) {}

TMScrollView::~TMScrollView() = default;

// The pointer is not owned: a manager that was set must outlive its use here or be set back to
// null.
TMManager& TMScrollView::manager() const { return _manager != nullptr ? *_manager : TMManager::sharedManager(); }

void TMScrollView::mouseDown(const ui::Event& e)
{
    if (ui::View* document = documentView())
        document->mouseDown(e);
}

void TMScrollView::rightMouseDown(const ui::Event& e)
{
    if (ui::View* document = documentView())
        document->rightMouseDown(e);
}

std::shared_ptr<ui::Menu> TMScrollView::menuForEvent(const ui::Event& e)
{
    auto* grid = dynamic_cast<TMMatrix*>(documentView());
    return grid ? grid->menuForEvent(e) : nullptr;
}

std::vector<std::string> TMScrollView::filePaths(const rt::Pasteboard& pasteboard)
{
    std::vector<std::string> paths;
    const std::optional<std::string> names = pasteboard.stringForType(rt::Pasteboard::kTypeFileNames);
    if (!names)
        return paths;
    std::size_t start = 0;
    // For "a", an empty line and "b" (size 4) the starts are 0, 2, 3 and 5: the empty line has its
    // end at its start and is skipped, and 5 ends the loop.
    while (start <= names->size()) {
        std::size_t end = names->find('\n', start);
        if (end == std::string::npos)
            end = names->size();
        if (end > start)
            paths.push_back(names->substr(start, end - start));
        start = end + 1;
    }
    return paths;
}

WGDragOperation TMScrollView::draggingEntered(const rt::Pasteboard& pasteboard) const
{
    std::string extension;
    if (documentView() == nullptr || tmDropTarget(manager(), extension) == nullptr)
        return kWGDragOperationNone;
    // One matching file is enough to offer a copy; performDragOperation sorts the files out one by
    // one.
    for (const std::string& path : filePaths(pasteboard))
        if (QVFileManagerAdditions::pathExtension(path) == extension)
            return kWGDragOperationCopy;
    return kWGDragOperationNone;
}

bool TMScrollView::performDragOperation(const rt::Pasteboard& pasteboard)
{
    std::string extension;
    TMCollection* collection = tmDropTarget(manager(), extension);
    if (collection == nullptr || collection->resolvedPath().empty())
        return false;
    bool copied = false;
    bool failed = false;
    for (const std::string& path : filePaths(pasteboard)) {
        if (QVFileManagerAdditions::pathExtension(QVFileManagerAdditions::resolvePath(path)) != extension)
            continue; // not a template of this collection: refused
        std::string error;
        // An empty result is the sign of failure; the message is then read from error.
        if (collection->copyTemplateFileIntoCollection(path, &error).empty()) {
            // The first failure is shown to the user and ends the drop, which
            // is refused; the files copied before it stay.
            rt::Log::error("error:" + error);
            rt::Alert alert;
            alert.message = error;
            rt::Interaction::current().beginSheet(alert, window(), nullptr);
            failed = true;
            break;
        }
        copied = true;
    }
    // The copies made are listed, also when a later one failed.
    if (copied)
        rt::NotificationCenter::defaultCenter().post(TMManagerTemplateListDidChangeNotification, collection);
    // When the second of three matching files fails, the first is still announced, the third is
    // not tried and the answer is false.
    return copied && !failed;
}

std::vector<std::string> TMScrollView::registeredDraggedTypes() const { return {rt::Pasteboard::kTypeFileNames}; }

ui::DragOperation TMScrollView::draggingEntered(const ui::DraggingInfo& info)
{
    return info.pasteboard ? draggingEntered(*info.pasteboard) : ui::kDragOperationNone;
}

bool TMScrollView::performDragOperation(const ui::DraggingInfo& info)
{
    return info.pasteboard && performDragOperation(*info.pasteboard);
}
