#pragma once

#include <Talvex/Library/TMDocument.h>
#include <Talvex/TalvexExport.h>

#include <memory>

/// A template file found in a collection folder. Its resolved path, title,
/// preview, date and header values are read from the disk on first request
/// and kept until `flush`.
class QV_EXPORT TMTemplate : public TMDocument {
public:
    TMTemplate(std::string path, std::string resolvedPath, TMCollection* collection);
    ~TMTemplate() override;

    static std::shared_ptr<TMTemplate> templateWithPath(std::string path, std::string resolvedPath,
                                                        TMCollection* collection);

    std::string resolvedPath() override;
    /// The display name of the template's folder, without its extension.
    std::string title() override;
    std::string description() override;
    std::optional<Attributes> attributes() override;
    /// Made once from the header's "theme" (no name when absent); a system
    /// theme when the collection is a system collection.
    std::shared_ptr<TMTheme> theme() override;
    bool belongsToTheme(const TMTheme* theme) override;
    Date modifiedDate() override;
    bool isTemplate() const override { return true; }

private:
    std::shared_ptr<TMTheme> _theme;
};
