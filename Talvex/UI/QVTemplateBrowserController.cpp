/*
 * Runs a template browser: an outline of collections decides which documents a grid shows, and the
 * chosen document is opened or, on a sheet, stored as the settings for a new one. The state lives
 * in _rows for the outline, _searchFilteredTemplates for the grid and _selectedRow, an index into
 * _rows with -1 for no selection. Selecting, searching, dropping and deleting lead to
 * refreshTemplateList, which rebuilds the grid's list and reloads the matrix. A scan replaces
 * collection objects, so the selection is carried across it by type and path rather than by
 * pointer.
 */
#include <Talvex/UI/QVTemplateBrowserController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/Document/QVNewDocumentSettings.h>
#include <Talvex/Library/TMCollection.h>
#include <Talvex/Library/TMCollectionHeader.h>
#include <Talvex/Library/TMDocument.h>
#include <Talvex/Library/TMManager.h>
#include <Talvex/Library/TMTheme.h>
#include <Talvex/UI/state/QVProjectPreset.h>

#include <Talvex/Library/QVFileManagerAdditions.h>
#include <Talvex/Library/TMTemplate.h>
#include <Talvex/UI/TMScrollView.h>

#include <runtime/FileSystem.h>
#include <runtime/Log.h>
#include <runtime/Pasteboard.h>
#include <runtime/UserDefaults.h>
#include <ui/Window.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace {

struct QVTBFrameRate {
    double rate;
    bool ntsc;
};

// The position in this table is the pop-up's index, used by both frameRateForIndex and
// frameRatePopUpIndexForFrameRate; inserting or moving an entry changes what an index means.
constexpr QVTBFrameRate kQVTBFrameRates[] = {
    {10, false}, {15, false}, {23.98, true}, {24, false}, {25, false},  {29.97, true}, {30, false},
    {50, false}, {59.94, true}, {60, false}, {90, false}, {100, false}, {120, false},
};

std::string qvtbLowered(std::string text)
{
    // Works byte by byte. The cast to unsigned char is needed because std::tolower is undefined
    // for negative values, which bytes above 127 become where char is signed.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

QVTemplateBrowserController::QVTemplateBrowserController(TMManager& manager, rt::UserDefaults& defaults)
    : _manager(manager), _defaults(defaults), _matrix(std::make_shared<TMMatrix>())
{
    _matrix->setIntercellSpacing(ui::Size{20, 20});
    // The matrix gets a plain pointer back to this object, and the callbacks below capture it, so
    // the controller must stay at one address while they are in use.
    _matrix->setDataSource(this);
    _matrix->setAction([this](TMMatrix&) { openTemplate(); });
    _manager.setSelectedItemProvider([this] { return selectedItem(); });
}

QVTemplateBrowserController::~QVTemplateBrowserController()
{
    discardWindow();
    // The provider and the data source lead back to this object. The matrix is shared and the
    // manager belongs to the caller, so either may outlive the controller, and the links are cut
    // here.
    _manager.setSelectedItemProvider(nullptr);
    _matrix->setDataSource(nullptr);
}

TMCollection* QVTemplateBrowserController::itemAtRow(long row) const
{
    // The sign is tested before the cast, as -1 would otherwise turn into a huge index. A null
    // answer stands for both no selection and a row out of range.
    return row >= 0 && row < long(_rows.size()) ? _rows[std::size_t(row)].get() : nullptr;
}

long QVTemplateBrowserController::rowOfItem(const TMBrowserOutlineItem* item) const
{
    // Compares addresses, so an object from before a scan is not found even when a new one stands
    // for the same folder.
    for (std::size_t i = 0; i < _rows.size(); ++i)
        if (_rows[i].get() == item)
            return long(i);
    return -1;
}

void QVTemplateBrowserController::selectRow(long row)
{
    // A row that does not exist becomes -1, and the refresh then lists the templates of all
    // collections from type 3 up.
    _selectedRow = itemAtRow(row) != nullptr ? row : -1;
    refreshTemplateList(false);
}

TMBrowserOutlineItem* QVTemplateBrowserController::selectedItem() const { return itemAtRow(_selectedRow); }

TMCollection* QVTemplateBrowserController::selectedCollection() const { return itemAtRow(_selectedRow); }

void QVTemplateBrowserController::refreshCollectionList()
{
    // This pointer is compared by address further down and not followed, since clearing the rows
    // may release the object behind it.
    const TMBrowserOutlineItem* last = selectedItem();
    const auto& headers = _manager.collections();
    _rows.clear();
    // A collection type doubles as the index into the manager's headers. A sheet starts with
    // headers 1 and 3, the full browser with 0 to 3.
    const std::vector<std::size_t> shown =
        _isSheet ? std::vector<std::size_t>{1, 3} : std::vector<std::size_t>{0, 1, 2, 3};
    for (const std::size_t type : shown)
        _rows.push_back(headers[type]);
    // Header 3 is already in the list, so this adds just its collections, then each later header
    // followed by its own. On a sheet the order is 1, 3, collections of 3, 4, collections of 4 and
    // so on.
    for (std::size_t type = 3; type < headers.size(); ++type) {
        if (type > 3)
            _rows.push_back(headers[type]);
        for (const auto& collection : headers[type]->directories())
            _rows.push_back(collection);
    }
    // A header stays selected; a collection (a new object after a scan) does not.
    _selectedRow = -1;
    // A header that is not shown, such as 0 on a sheet, gives -1 here and so leaves nothing
    // selected.
    for (const auto& header : headers)
        if (header.get() == last)
            _selectedRow = rowOfItem(last);
}

void QVTemplateBrowserController::setSearchText(std::string text)
{
    _searchText = std::move(text);
    refreshTemplateList(false);
}

QVTemplateBrowserController::DocumentList QVTemplateBrowserController::allDocumentsWithTheme(const TMTheme* theme,
                                                                                             bool scan)
{
    DocumentList all;
    const auto& headers = _manager.collections();
    // Starts at 3 because header 0 is itself filled from the others in refreshTemplateList;
    // including it would list documents twice.
    for (std::size_t type = 3; type < headers.size(); ++type) {
        DocumentList some = headers[type]->allDocumentsInCollectionWithTheme(theme, scan);
        all.insert(all.end(), some.begin(), some.end());
    }
    return all;
}

void QVTemplateBrowserController::refreshTemplateList(bool scan)
{
    const auto& headers = _manager.collections();
    // What identifies the selection is copied out before the scan. Afterwards the old pointer is
    // tested for null and not followed.
    if (scan) {
        // A scan makes new collection objects: the selection is found again
        // by its folder (a header by itself).
        const TMCollection* before = selectedCollection();
        const bool wasHeader = before != nullptr && before->isHeader();
        const std::string path = before != nullptr ? before->path() : std::string();
        const std::int32_t type = before != nullptr ? before->collectionType() : -1;
        {
            TMCollection::NotificationSilence silence;
            _manager.scan();
        }
        // The rows must be rebuilt before the search below, which compares the new objects with
        // the copied type, path and header flag. If the folder is gone, nothing matches and the
        // selection stays at -1.
        refreshCollectionList();
        _selectedRow = -1;
        for (std::size_t row = 0; before != nullptr && row < _rows.size(); ++row)
            if (_rows[row]->isHeader() == wasHeader && _rows[row]->collectionType() == type &&
                (wasHeader || _rows[row]->path() == path))
                _selectedRow = long(row);
    }
    {
        TMCollection::NotificationSilence silence;
        if (scan) {
            TMCollectionHeader& all = *headers[0];
            // Header 0 gathers the documents of all other headers. It is emptied first so that
            // repeated scans do not pile up duplicates, and the loop starts at 1 so that it does
            // not feed on itself.
            all.flush();
            for (std::size_t type = 1; type < headers.size(); ++type)
                for (const auto& document : headers[type]->allDocumentsInCollectionWithTheme(nullptr, false))
                    all.addDocument(document);
        }
    }
    TMCollection* collection = selectedCollection();
    const TMTheme* theme = _selectedTheme.get();
    // The manager's scan above has rescanned every collection; a second scan
    // here would make the outline's collection objects anew under it.
    _templates = collection != nullptr ? collection->allDocumentsInCollectionWithTheme(theme, false)
                                       : allDocumentsWithTheme(theme, false);
    // Type 1 keeps the order its collection gives. Everything else, including the list shown
    // without a selection, is sorted without regard to case; the stable sort leaves equal entries
    // in their gathered order.
    if (collection == nullptr || collection->collectionType() != 1)
        std::stable_sort(_templates.begin(), _templates.end(),
                         [](const std::shared_ptr<TMDocument>& a, const std::shared_ptr<TMDocument>& b) {
                             return a->caseInsensitiveCompare(*b) < 0;
                         });
    _searchFilteredTemplates.clear();
    // The search matches anywhere in the title and ignores case: "ITL" finds "Titles". An empty
    // search keeps the whole list.
    const std::string needle = qvtbLowered(_searchText);
    for (const auto& document : _templates)
        if (needle.empty() || qvtbLowered(document->title()).find(needle) != std::string::npos)
            _searchFilteredTemplates.push_back(document);
    // Comes last because the matrix reads _searchFilteredTemplates through the data source methods
    // at the end.
    _matrix->reloadData();
}

void QVTemplateBrowserController::storeSelection()
{
    TMCollection* collection = selectedCollection();
    // Without a selection nothing is written, so the values stored earlier stay in place.
    if (collection == nullptr)
        return;
    // The path runs from the inside out: the collection's position within its header, then the
    // header's type. The collection at index 2 under header 4 is stored as [2, 4], and header 4
    // itself as [4]. restoreSelection reads it from the back, so the order must match there.
    rt::PropertyList::Array path;
    if (collection->isHeader()) {
        path.emplace_back(std::int64_t(collection->collectionType()));
    } else if (TMCollectionHeader* parent = collection->parent()) {
        const auto& children = parent->directories();
        for (std::size_t i = 0; i < children.size(); ++i)
            if (children[i].get() == collection) {
                path.emplace_back(std::int64_t(i));
                break;
            }
        path.emplace_back(std::int64_t(parent->collectionType()));
    }
    _defaults.setObject(kSelectedCollectionKey, rt::PropertyList(std::move(path)));
    // The type is also stored by itself, as the fallback for a path that no longer leads to a row.
    _defaults.setInteger(kSelectedCollectionTypeKey, collection->collectionType());
    rt::PropertyList::Array cell;
    cell.emplace_back(std::int64_t(_matrix->selectedRow()));
    cell.emplace_back(std::int64_t(_matrix->selectedColumn()));
    _defaults.setObject(kSelectedDocumentKey, rt::PropertyList(std::move(cell)));
}

void QVTemplateBrowserController::restoreSelection()
{
    const auto& headers = _manager.collections();
    long row = -1;
    if (const auto path = _defaults.arrayForKey(kSelectedCollectionKey); path && !path->empty()) {
        const std::int64_t type = path->back().integerValue();
        // Stored values may be stale or of another kind, so the type must be an integer from 0 to
        // 7 before it is used as an index into the headers.
        if (path->back().type() == rt::PropertyList::Type::Integer && type >= 0 && type < 8) {
            TMCollectionHeader* header = headers[std::size_t(type)].get();
            row = rowOfItem(header);
            // The header found above stands unless the collection index leads to a child. A stored
            // [9, 4] with fewer than ten collections therefore selects header 4.
            if (path->size() >= 2) {
                const rt::PropertyList& index = (*path)[path->size() - 2];
                if (index.type() == rt::PropertyList::Type::Integer && index.integerValue() >= 0)
                    if (const auto child = header->collectionAtIndex(std::size_t(index.integerValue())))
                        row = rowOfItem(child.get());
            }
        }
    }
    if (row >= 0) {
        // The row is selected before the cell is looked at, because this fills the matrix and the
        // row and column counts checked below depend on its contents.
        selectRow(row);
        if (const auto cell = _defaults.arrayForKey(kSelectedDocumentKey); cell && cell->size() == 2) {
            const std::int64_t r = (*cell)[0].integerValue();
            const std::int64_t c = (*cell)[1].integerValue();
            // The cell is turned into a running index: row 2, column 1 in a grid of 4 columns is 2
            // * 4 + 1 = 9. A cell outside the present grid is ignored.
            if (r >= 0 && c >= 0 && r < _matrix->numberOfRows() && c < _matrix->numberOfColumns())
                _matrix->selectIndex(int(r * _matrix->numberOfColumns() + c));
        }
        return;
    }
    // Reached when the path gave no row. A missing or invalid type becomes 1; if the header of the
    // stored type is not shown, rowOfItem gives -1 and nothing is selected.
    std::int64_t type = _defaults.defaultExistsForKey(kSelectedCollectionTypeKey)
                            ? _defaults.integerForKey(kSelectedCollectionTypeKey)
                            : 1;
    if (type < 0 || type > 7)
        type = 1;
    selectRow(rowOfItem(headers[std::size_t(type)].get()));
}

rt::PropertyList::Dictionary QVTemplateBrowserController::newDocumentDictionary(TMDocument& document) const
{
    using rt::PropertyList;
    const NewDocumentChoices& c = _choices;
    const bool hasFile = document.isDocumentOnDisk();
    std::string name = document.title();
    // A document without a file is named after its preset or its size: the title "Blank" at 1920
    // by 1080 without a preset becomes "Blank @ 1920 x 1080". A file keeps its own title.
    if (!hasFile && c.preset) {
        name += ", " + c.preset->name();
    } else if (!hasFile) {
        char size[64];
        std::snprintf(size, sizeof size, " @ %u x %u", unsigned(c.width), unsigned(c.height));
        name += size;
    }
    PropertyList::Dictionary settings;
    // The path is present just for a document on disk, and the create-blank flag below is the
    // opposite of that test, so the two entries agree.
    if (hasFile)
        settings[kNewDocumentPath] = PropertyList(document.resolvedPath());
    settings[kNewDocumentName] = PropertyList(name);
    settings[kNewDocumentCreateBlankDocument] = PropertyList(!hasFile);
    settings[kNewDocumentPresetTag] =
        PropertyList(c.preset ? c.preset->tag() : std::string(kNewDocumentCustomPresetIdentifier));
    settings[kNewDocumentWidth] = PropertyList(c.width);
    settings[kNewDocumentHeight] = PropertyList(c.height);
    settings[kNewDocumentFieldOrder] = PropertyList(c.fieldOrder);
    settings[kNewDocumentPAR] = PropertyList(c.pixelAspectRatio);
    settings[kNewDocumentFrameRate] = PropertyList(c.frameRate);
    settings[kNewDocumentIsNTSC] = PropertyList(c.ntsc);
    settings[kNewDocumentDuration] = PropertyList(c.durationInFrames);
    settings[kNewDocumentType] = PropertyList(std::int64_t(document.type()));
    settings[kNewDocument360ProjectMode] = PropertyList(c.projection);
    return settings;
}

bool QVTemplateBrowserController::openTemplate()
{
    const std::shared_ptr<TMDocument> document = selectedDocument();
    // Nothing selected, or a document without attributes, ends here before anything is logged or
    // stored.
    if (!document || !document->attributes())
        return false;
    const rt::PropertyList::Dictionary settings = newDocumentDictionary(*document);
    // The usage log: what kind of project, from which preset.
    const NewDocumentChoices& c = _choices;
    // The names of users' own things are not logged: a file outside the system collections counts
    // as "Custom", and so does a preset the user made. For a file the preset name stays empty.
    std::string projectType = document->title();
    std::string presetName;
    if (document->isDocumentOnDisk()) {
        const TMCollection* owner = document->collection();
        if (owner == nullptr || !owner->isSystemCollection())
            projectType = "Custom";
    } else {
        presetName = c.preset && !c.preset->isUserCreated() ? c.preset->name() : std::string("Custom");
    }
    QVMsgTracerLogNewProjectInfo(projectType.c_str(), presetName.c_str(), c.durationInFrames, int(c.width),
                                 int(c.height), c.frameRate);
    if (presetName == "Custom")
        QVMsgTracerLogUIUsage("New Project Projection Type", std::to_string(c.projection).c_str(), "");
    // A sheet opens nothing itself. It leaves the settings in the preferences and answers true,
    // even when synchronizing fails, which is merely logged.
    if (_isSheet) {
        if (QVPreferenceManager* preferences = QVPreferenceManager::Instance())
            preferences->setDefaultNewDocument(rt::PropertyList(settings));
        if (!_defaults.synchronize())
            rt::Log::error("ERROR: didn't synchronize NSUserDefaults\n");
        return true;
    }
    // A file is opened by its path and the settings go unused; they are passed on for an untitled
    // document. An opener callback that is not set counts as failure.
    if (document->isDocumentOnDisk())
        return _opener.openFile && _opener.openFile(document->resolvedPath());
    return _opener.openUntitled && _opener.openUntitled(settings);
}

std::string QVTemplateBrowserController::openButtonTitle() const
{
    const TMCollection* collection = selectedCollection();
    return QVLocalizedString(collection != nullptr && collection->collectionType() == 3
                                 ? "Project Browser Open a Copy Button"
                                 : "Project Browser Open Button")
        .toUTF8();
}

namespace {

const char* qvtbExtensionForType(std::int32_t type)
{
    // The null answer for types below 3 is what makes validateDrop refuse them as targets. Types 3
    // and 5 share one extension.
    switch (type) {
    case 3:
    case 5:
        return "plxn";
    case 4:
        return "plxe";
    case 6:
        return "plxt";
    case 7:
        return "plxi";
    default:
        return nullptr;
    }
}

// The collection type that takes templates of a template type.
std::int32_t qvtbCollectionTypeForTemplateType(std::int32_t type)
{
    // The -1 matches no collection that accepts drops, so callers need no separate test for types
    // that are not listed.
    switch (type) {
    case 0:
        return 3;
    case 1:
        return 4;
    case 3:
        return 6;
    case 4:
        return 7;
    default:
        return -1; // generators are never dropped
    }
}

std::string qvtbFormat(const char* key, const std::string& value)
{
    std::string text = QVLocalizedString(key).toUTF8();
    // Replaces the first placeholder alone; a translation without one is returned unchanged.
    const std::size_t at = text.find("%@");
    if (at != std::string::npos)
        text.replace(at, 2, value);
    return text;
}

} // namespace

WGDragOperation QVTemplateBrowserController::validateDrop(const rt::Pasteboard& pasteboard, long row) const
{
    TMCollection* target = itemAtRow(row);
    if (target == nullptr || target->isHeader())
        return kWGDragOperationNone;
    const char* extension = qvtbExtensionForType(target->collectionType());
    if (extension == nullptr)
        return kWGDragOperationNone;
    // Files take precedence over the browser's own pasteboard types, here and in acceptDrop. One
    // file with the right extension is enough to allow the drop, as acceptDrop passes over the
    // others.
    const std::vector<std::string> files = TMScrollView::filePaths(pasteboard);
    if (!files.empty()) {
        for (const std::string& file : files)
            if (QVFileManagerAdditions::pathExtension(file) == extension)
                return kWGDragOperationCopy;
        return kWGDragOperationNone;
    }
    WGDragOperation answer = kWGDragOperationNone;
    if (const auto data = pasteboard.dataForType(TMCollection::kPasteType))
        if (const auto dragged = TMCollection::unarchive(*data)) {
            const std::string from = dragged->resolvedPath();
            const std::string to = target->resolvedPath();
            if (!from.empty() && !rt::FileSystem::isInside(from, to) &&
                dragged->collectionType() == target->collectionType())
                answer = kWGDragOperationCopy;
        }
    // Looked at after the collection data, so a matching document overrides that answer, and among
    // several the last match decides. System documents are copied and others moved, as acceptDrop
    // does.
    if (const auto data = pasteboard.dataForType(TMDocument::kPasteType))
        for (const auto& document : TMDocument::unarchiveAll(*data))
            if (qvtbCollectionTypeForTemplateType(document->type()) == target->collectionType())
                answer = document->isSystemDoc() ? kWGDragOperationCopy : kWGDragOperationMove;
    return answer;
}

bool QVTemplateBrowserController::acceptDrop(const rt::Pasteboard& pasteboard, long row, std::string* error)
{
    TMCollection* target = itemAtRow(row);
    if (target == nullptr || target->isHeader())
        return false;
    // Drops on a system collection go to the matching folder on the user's side, which is created
    // if needed.
    const std::string destination =
        target->isSystemCollection() ? target->userPathFromSystemPath() : target->resolvedPath();
    if (destination.empty() || !rt::FileSystem::createDirectories(destination))
        return false;
    // The path is copied now because the refresh near the end scans and makes new collection
    // objects, after which target must not be used.
    const std::string targetPath = target->path();
    const long selectedBefore = _selectedRow;
    const char* extension = qvtbExtensionForType(target->collectionType());
    bool ok = true;
    const std::vector<std::string> files = TMScrollView::filePaths(pasteboard);
    // A template's folder goes into the destination (into the same theme
    // folder when it lives in one): copied for system templates and for the
    // templates of a dragged collection, moved otherwise; never over
    // anything.
    const auto bringFolder = [&](TMDocument& document, bool copy) {
        // The unit brought over is the folder around the document's file. For
        // /A/Neon/Cool/Cool.plxn that is /A/Neon/Cool, which becomes Cool in the destination, or
        // Neon/Cool if the document lives in a theme folder.
        const std::string folder = rt::FileSystem::parentFolder(document.resolvedPath());
        if (rt::FileSystem::isInside(destination, folder))
            return true;
        std::string into = destination;
        if (document.livesInThemeFolder())
            into = rt::FileSystem::join(destination, rt::FileSystem::lastComponent(rt::FileSystem::parentFolder(folder)));
        if (!rt::FileSystem::createDirectories(into)) {
            if (error != nullptr)
                *error = into + ": the folder cannot be made";
            return false;
        }
        const std::string to = rt::FileSystem::join(into, rt::FileSystem::lastComponent(folder));
        return copy ? QVFileManagerAdditions::copyFile(folder, to, false, error)
                    : QVFileManagerAdditions::moveWithoutReplacing(folder, to, error);
    };
    if (!files.empty()) {
        for (const std::string& file : files) {
            if (extension == nullptr || QVFileManagerAdditions::pathExtension(QVFileManagerAdditions::resolvePath(file)) != extension)
                continue; // refused: not a template of this collection's kind
            // An empty answer means the copy failed. The loop stops there, and files copied before
            // it stay.
            if (TMCollection::copyTemplateFileIntoFolder(file, destination, error).empty()) {
                ok = false;
                break;
            }
        }
    } else {
        if (const auto data = pasteboard.dataForType(TMDocument::kPasteType))
            for (const auto& document : TMDocument::unarchiveAll(*data))
                if (ok && qvtbCollectionTypeForTemplateType(document->type()) == target->collectionType())
                    ok = bringFolder(*document, document->isSystemDoc());
        if (const auto data = pasteboard.dataForType(TMCollection::kPasteType); ok && data)
            if (const auto dragged = TMCollection::unarchive(*data);
                dragged && dragged->collectionType() == target->collectionType() &&
                !rt::FileSystem::isInside(dragged->resolvedPath(), target->resolvedPath())) {
                // The dragged collection is opened again from its folder to list its templates,
                // and is given its type by hand. They are copied, so the source keeps its own.
                auto source = TMCollection::collectionWithPath(dragged->resolvedPath(), dragged->resolvedPath(), nullptr);
                source->setCollectionType(dragged->collectionType());
                for (const auto& document : source->documents())
                    if (ok)
                        ok = bringFolder(*document, true);
            }
    }
    // Runs after a failure too, since part of the drop may already be on disk.
    refreshTemplateList(true);
    // With nothing selected before the drop, the target is selected so that the new templates come
    // into view. The second refresh refills the grid for that row and needs no scan.
    if (selectedBefore < 0) {
        for (long r = 0; r < numberOfRows(); ++r)
            if (!itemAtRow(r)->isHeader() && itemAtRow(r)->path() == targetPath)
                _selectedRow = r;
        refreshTemplateList(false);
    }
    return ok;
}

bool QVTemplateBrowserController::canDeleteSelectedDocument() const
{
    const std::shared_ptr<TMDocument> document = selectedDocument();
    const TMCollection* collection = selectedCollection();
    if (!document || !document->deleteable())
        return false;
    // Having no collection selected does not prevent deletion; collections of type 0 and 2 do.
    return collection == nullptr || (collection->collectionType() != 0 && collection->collectionType() != 2);
}

std::string QVTemplateBrowserController::deleteWarningText(bool fromGrid) const
{
    if (fromGrid) {
        const std::shared_ptr<TMDocument> document = selectedDocument();
        return document ? qvtbFormat("Project Browser Delete Template Warning", document->title()) : std::string();
    }
    const TMCollection* collection = selectedCollection();
    return collection ? qvtbFormat("Project Browser Delete Collection Warning", collection->title()) : std::string();
}

bool QVTemplateBrowserController::removeSelectedItem(bool fromGrid, std::string* message)
{
    std::string path;
    bool removed = false;
    if (fromGrid) {
        const std::shared_ptr<TMDocument> document = selectedDocument();
        // A refusal here or in the branch below leaves message untouched. It is filled just when
        // the removal was tried and failed.
        if (!document || !canDeleteSelectedDocument())
            return false;
        path = document->path();
        if (TMCollection* owner = document->collection())
            removed = owner->trashTemplate(document);
    } else {
        TMCollection* collection = selectedCollection();
        if (collection == nullptr || !collection->canRemoveItem())
            return false;
        path = collection->path();
        const long row = _selectedRow;
        removed = _manager.trashCollection(_rows[std::size_t(row)]);
        if (removed) {
            // The selection is dropped before the rows are rebuilt, as the old index would point
            // at another row. The refresh below then shows the list without a selection.
            _selectedRow = -1;
            refreshCollectionList();
        }
    }
    if (removed) {
        refreshTemplateList(true);
        return true;
    }
    if (message != nullptr) {
        const std::string name = QVFileManagerAdditions::displayName(path);
        // The parent folder decides the wording: if it cannot be written to, the text blames
        // missing permission, otherwise it gives the general failure.
        const bool writable = QVFileManagerAdditions::isWritableDirectory(rt::FileSystem::parentFolder(path));
        *message = qvtbFormat(writable ? (fromGrid ? "Project Browser Unable To Delete Template"
                                                   : "Project Browser Unable To Delete Collection")
                                       : (fromGrid ? "Project Browser No Permission To Delete Template"
                                                   : "Project Browser No Permission To Delete Collection"),
                              name);
    }
    return false;
}

std::vector<std::string> QVTemplateBrowserController::themeMenuItems(const std::string& selectedThemeName,
                                                                    int& selected) const
{
    // The menu starts with the any-theme item and an empty entry, so the first theme has index 2.
    // Without a match the selection stays on index 0.
    std::vector<std::string> items{QVLocalizedString("Project Browser Any Theme Menu Item").toUTF8(), ""};
    selected = 0;
    bool userThemeSelected = false;
    const std::string wanted = qvtbLowered(selectedThemeName);
    // System themes come first. If a user theme has the same name without regard to case, the
    // later match wins, and the delete item is offered for it.
    for (const bool system : {true, false})
        for (const auto& theme : system ? _manager.systemThemes() : _manager.userThemes()) {
            items.push_back(theme->name());
            if (!wanted.empty() && qvtbLowered(theme->name()) == wanted) {
                selected = int(items.size()) - 1;
                userThemeSelected = !system;
            }
        }
    if (!_manager.userThemes().empty() || !_manager.systemThemes().empty())
        items.emplace_back();
    items.push_back(QVLocalizedString("New Theme Menu Item").toUTF8());
    if (userThemeSelected)
        items.push_back(QVLocalizedString("Delete Theme Menu Item").toUTF8());
    return items;
}

bool QVTemplateBrowserController::isApplicationCommandEnabled(const std::string& command)
{
    // These five commands are refused by name; any other name is allowed.
    for (const char* off : {"importFiles:", "importAsDocument:", "openTemplateBrowser:", "newDocument:",
                            "openDocumentWithClips:"})
        if (command == off)
            return false;
    return true;
}

QVTemplateBrowserController::PresetChoice QVTemplateBrowserController::choosePreset(
    const std::string& defaultPresetTag, rt::UserDefaults& defaults, const std::vector<std::string>& visiblePresetTags,
    const std::string& regionalDefaultTag)
{
    PresetChoice choice;
    choice.tag = defaultPresetTag;
    // The sources are tried in order: the tag given by the caller, the stored tag, the stored
    // index, the regional default. The stored tag counts just when the value itself is a string.
    if (choice.tag.empty()) {
        if (const auto stored = defaults.stringForKey(kSelectedPresetTagKey);
            stored && defaults.objectForKey(kSelectedPresetTagKey).isString()) {
            choice.tag = *stored;
        } else if (defaults.defaultExistsForKey(kSelectedPresetIndexKey)) {
            const std::int64_t index = defaults.integerForKey(kSelectedPresetIndexKey);
            // Turns an index into a tag: index 1 takes the second visible preset. An index outside
            // the list gives an empty tag, which counts as custom below.
            choice.tag = index >= 0 && std::size_t(index) < visiblePresetTags.size()
                             ? visiblePresetTags[std::size_t(index)]
                             : std::string();
            choice.migrated = true;
        } else {
            choice.tag = regionalDefaultTag;
        }
    }
    choice.custom = choice.tag.empty() || choice.tag == kNewDocumentCustomPresetIdentifier;
    // The converted tag is written back, so the next call finds it before it gets to the index.
    if (choice.migrated)
        defaults.setString(kSelectedPresetTagKey, choice.tag);
    return choice;
}

std::int64_t QVTemplateBrowserController::durationAfterRateChange(std::int64_t frames, double oldRate, double newRate,
                                                                  bool framesDisplayed)
{
    // A length shown in frames keeps its number. Rates that are zero, negative or not finite leave
    // it alone too, which also keeps the division and the cast below well defined.
    if (framesDisplayed || !std::isfinite(oldRate) || oldRate <= 0 || !std::isfinite(newRate) || newRate <= 0)
        return frames;
    // Keeps the length in seconds and drops any fraction of a frame: 300 frames at 30 are 10
    // seconds, so 240 frames at 24.
    return std::int64_t(double(frames) / oldRate * newRate);
}

bool QVTemplateBrowserController::areDurationAndResolutionValid(std::int64_t durationInFrames, bool custom,
                                                                std::int64_t width, std::int64_t height)
{
    if (durationInFrames < 1)
        return false;
    // The size is checked for custom settings alone; a preset's size is taken as it is.
    return !custom || (width > 0 && height > 0);
}

bool QVTemplateBrowserController::customPaneVisibleAfterUpdate(int force, bool customItemSelected, bool blankSelected,
                                                               bool fileSelected, bool visibleBefore)
{
    const bool available = blankSelected && customItemSelected;
    // A hidden pane opens when both the blank document and the custom item are selected; force 2
    // shows it in any case.
    if (force == 2 || (available && !visibleBefore))
        return true;
    if (force == 1)
        return false;
    // An open pane closes once the custom item is no longer selected or a file is. Otherwise it
    // stays as it was, so it does not need a blank selection to remain open.
    if (visibleBefore && !(customItemSelected && !fileSelected))
        return false;
    return visibleBefore;
}

void QVTemplateBrowserController::frameRateForIndex(int index, double& rate, bool& ntsc)
{
    // An index outside the table, such as -1 for no selection, gives 29.97 with the NTSC flag set.
    if (index < 0 || index >= int(std::size(kQVTBFrameRates))) {
        rate = 29.97;
        ntsc = true;
        return;
    }
    rate = kQVTBFrameRates[index].rate;
    ntsc = kQVTBFrameRates[index].ntsc;
}

int QVTemplateBrowserController::frameRatePopUpIndexForFrameRate(double rate)
{
    if (!std::isfinite(rate))
        return 0;
    int nearest = 0;
    for (int i = 0; i < int(std::size(kQVTBFrameRates)); ++i) {
        // A rate within 0.01 of an entry takes it at once: 23.976 gives index 2, while 24 is 0.02
        // away from that entry and goes on to index 3. The tiny extra term absorbs rounding at
        // exactly 0.01.
        if (std::fabs(kQVTBFrameRates[i].rate - rate) <= 0.01 + 1e-9)
            return i;
        // Otherwise the nearest entry wins, so 48 gives index 7, the 50 entry. The strict
        // comparison leaves a tie with the lower rate: 12.5 gives index 0.
        if (std::fabs(kQVTBFrameRates[i].rate - rate) < std::fabs(kQVTBFrameRates[nearest].rate - rate))
            nearest = i;
    }
    return nearest;
}

// The count and the lookup below use the same filtered list, so the matrix's indices are positions
// in the search result and not in _templates.
std::size_t QVTemplateBrowserController::numberOfObjectsInMatrix(TMMatrix&) { return _searchFilteredTemplates.size(); }

std::shared_ptr<TMDocument> QVTemplateBrowserController::objectValueForIndex(TMMatrix&, int index)
{
    return index >= 0 && std::size_t(index) < _searchFilteredTemplates.size()
               ? _searchFilteredTemplates[std::size_t(index)]
               : nullptr;
}
