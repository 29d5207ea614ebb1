/*
 * Answers a template's path, title, date, header values and theme, working each out on first
 * request and keeping it in a member. The requests build on one another: title and date need the
 * resolved path, while description and theme need the attributes. An empty member means "not known
 * yet", so a value that came out empty is worked out again next time.
 */
#include <Talvex/Library/TMTemplate.h>

#include <Talvex/Library/TMCollection.h>
#include <Talvex/Library/TMTheme.h>

#include <runtime/FileSystem.h>

TMTemplate::TMTemplate(std::string path, std::string resolvedPath, TMCollection* collection)
    : TMDocument(std::move(path), std::move(resolvedPath), collection)
{
}

TMTemplate::~TMTemplate() = default;

std::shared_ptr<TMTemplate> TMTemplate::templateWithPath(std::string path, std::string resolvedPath,
                                                         TMCollection* collection)
{
    return std::make_shared<TMTemplate>(std::move(path), std::move(resolvedPath), collection);
}

std::string TMTemplate::resolvedPath()
{
    if (_resolvedPath.empty() && !_path.empty()) {
        _resolvedPath = QVFileManagerAdditions::resolvePath(_path);
        // A date that is already known is kept, not replaced.
        if (!_modifiedDate)
            _modifiedDate = QVFileManagerAdditions::modificationDateForFileAtPath(_resolvedPath);
    }
    return _resolvedPath;
}

std::string TMTemplate::title()
{
    if (_title.empty()) {
        const std::string folder = rt::FileSystem::parentFolder(resolvedPath());
        _title = QVFileManagerAdditions::deletingPathExtension(QVFileManagerAdditions::displayName(folder));
    }
    return _title;
}

std::string TMTemplate::description()
{
    const std::optional<Attributes> values = attributes();
    if (!values)
        return {};
    const auto it = values->find("description");
    return it != values->end() ? it->second : std::string();
}

std::optional<TMDocument::Attributes> TMTemplate::attributes()
{
    if (!_attributes)
        _attributes = readAttributes();
    return _attributes;
}

// Never null: without a header or a "theme" entry the theme simply has an empty name.
std::shared_ptr<TMTheme> TMTemplate::theme()
{
    if (!_theme) {
        std::string name;
        if (const std::optional<Attributes> values = attributes()) {
            const auto it = values->find("theme");
            if (it != values->end())
                name = it->second;
        }
        _theme = std::make_shared<TMTheme>(name, _collection != nullptr && _collection->isSystemCollection());
    }
    return _theme;
}

// Compares names, not objects, because each template makes its own theme object. A nameless theme
// matches nothing, not even another nameless one.
bool TMTemplate::belongsToTheme(const TMTheme* theme)
{
    if (!_theme || _theme->name().empty())
        return false;
    return theme != nullptr && _theme->name() == theme->name();
}

TMDocument::Date TMTemplate::modifiedDate()
{
    if (!_modifiedDate)
        _modifiedDate = QVFileManagerAdditions::modificationDateForFileAtPath(resolvedPath());
    return _modifiedDate;
}
