/*
 * Models one choice of the template browser: a path plus values derived from the disk. The picture
 * and preview paths are worked out on first request and kept until flush() drops them. How much
 * flush() forgets depends on isTemplate(), since a plain document has no source from which to
 * recover its title or resolved path. Renaming silences the flush inside it through the document's
 * own counter and posts to the notification center itself. The archive functions form a pair that
 * must agree on keys and units, and the pasteboard reader feeds them one line at a time.
 */
#include <Talvex/Library/TMDocument.h>

#include <Talvex/Library/TMArchive.h>
#include <Talvex/Library/TMCollection.h>
#include <Talvex/Library/TMManager.h>
#include <Talvex/Library/TMTheme.h>
#include <Talvex/Application/QVFilenameRules.h>

#include <imageio/KWImageIO.h>
#include <runtime/FileSystem.h>
#include <runtime/Log.h>
#include <runtime/NotificationCenter.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>

const char* const TMDocument::kPasteType = "org.plexa.Plexa.TMDocumentPasteType";

namespace {

// The kind icons of the framework's bundle, by template type.
const char* tmKindIconResource(std::int32_t type)
{
    switch (type) {
    case 1:
        return "M_TemplateBrowser_RLT-Effect";
    case 2:
        return "M_TemplateBrowser_RLT-Generator";
    case 3:
        return "M_TemplateBrowser_RLT-Transition";
    case 4:
        return "M_TemplateBrowser_RLT-Title";
    default:
        return "M_TemplateBrowser_Plexa-Project";
    }
}

// Whether the file is a PNG picture whose header gives it a size.
bool tmIsPictureWithSize(const std::string& path)
{
    if (!QVFileManagerAdditions::isRegularFile(path))
        return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    unsigned char head[64];
    const std::size_t size = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    try {
        // The probe receives the number of bytes actually read, which is below 64 for a tiny file.
        // An exception from it means "not a picture" here and does not reach the browser.
        const KWImageIO::PNGHeader header = KWImageIO::probePNG(head, size);
        return header.width > 0 && header.height > 0;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

TMDocument::TMDocument(std::string path, std::string resolvedPath, TMCollection* collection)
    : _path(std::move(path)), _resolvedPath(std::move(resolvedPath)), _collection(collection)
{
    // Copied once: a later setCollection() does not change it. The collection itself is held as a
    // plain pointer and is not owned.
    _isSystemDocument = collection != nullptr && collection->isSystemCollection();
    if (!_resolvedPath.empty())
        _modifiedDate = QVFileManagerAdditions::modificationDateForFileAtPath(_resolvedPath);
}

TMDocument::~TMDocument() = default;

std::shared_ptr<TMDocument> TMDocument::documentWithPath(std::string path, std::string resolvedPath,
                                                         TMCollection* collection)
{
    return std::make_shared<TMDocument>(std::move(path), std::move(resolvedPath), collection);
}

// Maps 0, 1, 2, 3, 4 to 0, 3, 1, 2, 4. An unknown type becomes 3, the document layer's number for
// an effect.
std::int32_t TMDocument::documentTypeFromTemplateType(std::int32_t templateType)
{
    switch (templateType) {
    case 0:
        return 0;
    case 1:
        return 3;
    case 2:
        return 1;
    case 3:
        return 2;
    case 4:
        return 4;
    default:
        return 3;
    }
}

// The exact inverse of the mapping above: an effect goes from 1 to 3 and back to 1. Change both
// switches together. Unknown numbers fall back to the effect here as well.
std::int32_t TMDocument::templateTypeFromDocumentType(std::int32_t documentType)
{
    switch (documentType) {
    case 0:
        return 0;
    case 1:
        return 2;
    case 2:
        return 3;
    case 3:
        return 1;
    case 4:
        return 4;
    default:
        return 1;
    }
}

std::string TMDocument::resolvedPath() { return _resolvedPath; }

std::string TMDocument::title() { return _title; }

std::string TMDocument::titleWithExtension(bool withExtension)
{
    std::string name = title();
    return withExtension ? name : QVFileManagerAdditions::deletingPathExtension(name);
}

std::string TMDocument::description() { return _description; }

// Separates two cases: nothing when the file does not parse, and an empty table when it parses but
// has no scene settings.
std::optional<TMDocument::Attributes> TMDocument::readAttributes()
{
    const std::string file = resolvedPath();
    TBXMLHelper reader(file);
    if (!reader.parse()) {
        rt::Log::error("ERROR: failed to parse template at path: " + file);
        return std::nullopt;
    }
    const Attributes* settings = reader.sceneSettings();
    // Returned by value, since the reader that supplied the pointer is destroyed on return.
    return settings != nullptr ? *settings : Attributes();
}

std::optional<TMDocument::Attributes> TMDocument::attributes()
{
    // A built-in document has no file, so the empty table is a normal answer and no parse error is
    // logged.
    if (_path.empty())
        return Attributes();
    return readAttributes();
}

std::shared_ptr<TMTheme> TMDocument::theme() { return nullptr; }

bool TMDocument::belongsToTheme(const TMTheme* /*theme*/) { return true; }

std::string TMDocument::imagePath()
{
    if (_imagePath)
        return *_imagePath;
    const std::string file = resolvedPath();
    // This early answer is not cached, so a resolved path set later is still picked up.
    if (file.empty())
        return {};
    // For "Fade/Fade.plxt" this tries "Fade/large.png", then "Fade/Fade.png". The choice rests on
    // existence alone: a "large.png" that is not a usable picture gives an empty result, not a
    // second try.
    std::string candidate = rt::FileSystem::join(rt::FileSystem::parentFolder(file), "large.png");
    if (!rt::FileSystem::exists(candidate))
        candidate = QVFileManagerAdditions::replacingPathExtension(file, "png");
    // The empty string is cached too, so a document without a picture is not probed again until
    // flush().
    _imagePath = tmIsPictureWithSize(candidate) ? candidate : std::string();
    return *_imagePath;
}

std::string TMDocument::imageResourceName() const
{
    return _imageResourceName.empty() ? tmKindIconResource(_type) : _imageResourceName;
}

std::string TMDocument::previewPath()
{
    if (_previewPath)
        return *_previewPath;
    const std::string file = resolvedPath();
    if (file.empty())
        return {};
    const std::string movie = QVFileManagerAdditions::replacingPathExtension(file, "mov");
    // The fallback is cached as well: a movie placed beside the file later is noticed only after
    // flush().
    _previewPath = rt::FileSystem::exists(movie) ? movie : file;
    return *_previewPath;
}

// A plain document answers no date; the one it was made or read with goes
// into its archive (a template reads its file's, below).
TMDocument::Date TMDocument::modifiedDate() { return std::nullopt; }

void TMDocument::flush()
{
    // Read once, so that both notifications are posted or neither is.
    const bool post = !shouldSuppressNotifications();
    auto& center = rt::NotificationCenter::defaultCenter();
    if (post)
        center.post(TMManagerTemplateWillChangeNotification, this);
    // Only a template forgets its resolved path and title. For a plain document the stored strings
    // are all that resolvedPath() and title() have to answer with.
    if (isTemplate())
        _resolvedPath.clear();
    _attributes.reset();
    if (isTemplate())
        _title.clear();
    _imagePath.reset();
    _previewPath.reset();
    // After this a plain document has no date left, and archive() leaves the "modifiedDate" key
    // out.
    _modifiedDate.reset();
    if (post)
        center.post(TMManagerTemplateDidChangeNotification, this);
}

bool TMDocument::renameTo(const std::string& name)
{
    if (!isValidFilename(name))
        return false;
    const std::string folder = rt::FileSystem::parentFolder(_path);
    if (!QVFileManagerAdditions::isWritableDirectory(folder))
        return false;
    // Mutes only the pair that flush() would post. The posts in this method go straight to the
    // center and do not consult the counter.
    NotificationSilence silence(*this);
    auto& center = rt::NotificationCenter::defaultCenter();
    center.post(TMManagerTemplateWillChangeNotification, this);
    flush();
    // The name is taken whole, so it has to carry the extension; none is added here.
    const std::string target = rt::FileSystem::join(folder, name);
    std::string error;
    if (!QVFileManagerAdditions::moveWithoutReplacing(_path, target, &error)) {
        rt::Log::error("error:" + error);
        return false;
    }
    // Set only once the move has succeeded, so after a failed move the path still names the
    // existing file.
    _path = target;
    _resolvedPath = QVFileManagerAdditions::resolvePath(target);
    center.post(TMManagerTemplateDidChangeNotification, this);
    return true;
}

bool TMDocument::trash()
{
    std::string reason;
    // The whole folder goes, so a picture or movie beside the file goes with it. Neither this
    // object nor its collection's list is updated here.
    if (QVFileManagerAdditions::trashFileAtPath(rt::FileSystem::parentFolder(_path), &reason))
        return true;
    rt::Log::error("error:" + reason);
    return false;
}

int TMDocument::compare(TMDocument& other) { return title().compare(other.title()); }

// Compares byte by byte with case folded. When one title is the start of the other, the shorter
// sorts first, so "fade" comes before "Fade 2".
int TMDocument::caseInsensitiveCompare(TMDocument& other)
{
    const std::string a = title();
    const std::string b = other.title();
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string TMDocument::archive()
{
    TMArchive out;
    out.setString("title", title());
    out.setString("description", description());
    out.setString("path", _path);
    out.setString("resolvedPath", resolvedPath());
    out.setBool("isSystemDoc", _isSystemDocument);
    // A template's date, read from its file on first request; else the one
    // the document carries.
    Date date = modifiedDate();
    // A plain document's modifiedDate() answers nothing, so the stored date is what keeps the
    // value through an archive round trip.
    if (!date)
        date = _modifiedDate;
    // Dates are held in nanoseconds and archived in seconds: 1500000000 is written as 1.5. A
    // missing date writes no key.
    if (date)
        out.setNumber("modifiedDate", double(*date) / 1e9);
    out.setBool("livesInThemeFolder", _livesInThemeFolder);
    out.setBool("deleteable", _deleteable);
    out.setNumber("type", _type);
    return out.text();
}

std::shared_ptr<TMDocument> TMDocument::unarchive(std::string_view data)
{
    TMArchive in;
    if (!in.read(data))
        return nullptr;
    // Yields a plain TMDocument without a collection, even when a template was archived. The
    // constructor therefore leaves the system flag false, and the archived value is set below.
    auto document = std::make_shared<TMDocument>(in.string("path"), in.string("resolvedPath"), nullptr);
    document->_title = in.string("title");
    document->_description = in.string("description");
    document->_isSystemDocument = in.boolean("isSystemDoc");
    // The constructor may have read a date from a file at the resolved path. It is dropped so that
    // the archived date, or its absence, decides.
    document->_modifiedDate.reset();
    if (const std::optional<double> seconds = in.number("modifiedDate"))
        document->_modifiedDate = std::int64_t(*seconds * 1e9);
    document->_livesInThemeFolder = in.boolean("livesInThemeFolder");
    document->_deleteable = in.boolean("deleteable");
    document->_type = std::int32_t(in.integer("type"));
    return document;
}

std::vector<std::shared_ptr<TMDocument>> TMDocument::unarchiveAll(std::string_view data)
{
    std::vector<std::shared_ptr<TMDocument>> documents;
    std::size_t start = 0;
    // The limit counts the documents accepted, so skipped lines do not use it up.
    while (start < data.size() && documents.size() < kMaxPastedDocuments) {
        std::size_t end = data.find('\n', start);
        // The last line needs no newline. For "A\nB" the second pass runs from 2 to the end at 3,
        // and start becomes 4, which ends the loop.
        if (end == std::string_view::npos)
            end = data.size();
        if (auto document = unarchive(data.substr(start, end - start)))
            documents.push_back(std::move(document));
        start = end + 1;
    }
    return documents;
}

TMDocument::NotificationSilence::NotificationSilence(TMDocument& document) : _document(document)
{
    // A counter and not a flag, so silences can nest: with two alive, ending one leaves 1 and the
    // document stays quiet. The silence holds a reference, so the document must outlive it.
    ++_document._suppressCount;
}

TMDocument::NotificationSilence::~NotificationSilence() { --_document._suppressCount; }
