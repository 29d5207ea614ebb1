#pragma once

#include <Talvex/TalvexExport.h>

#include <cstddef>
#include <string>
#include <vector>

/// The alert listing media files that need the 32-bit media framework. The
/// user can suppress it for good; its second button opens the support
/// article and leaves the alert up. Shown through rt::Interaction; the
/// suppression lives in the preference store's user defaults.
class QV_EXPORT QV32BitQuickTimeAlertController {
public:
    /// The support article's address (a setting).
    static void setLearnMoreURL(const std::string& url);
    static std::string getLearnMoreURL();
    /// How learnMore opens the article (null: it is only logged).
    static void setOpenURLHook(void (*hook)(const std::string& url));

    const std::vector<std::string>& fileNames() const { return _fileNames; }
    void setFileNames(std::vector<std::string> names) { _fileNames = std::move(names); }
    const std::string& projectName() const { return _projectName; }
    void setProjectName(std::string name) { _projectName = std::move(name); }

    /// The file table: one row per file name.
    std::size_t numberOfRows() const { return _fileNames.size(); }
    std::string textOfRow(std::size_t row) const { return row < _fileNames.size() ? _fileNames[row] : std::string(); }

    /// Shows the alert unless suppressed; stores the suppression when its
    /// check box ends checked.
    void runModal();
    /// Opens the support article.
    void learnMore();
    /// How many times learnMore ran.
    int learnMoreCount() const { return _learnMoreCount; }

private:
    std::vector<std::string> _fileNames;
    std::string _projectName;
    int _learnMoreCount = 0;
};
