#pragma once

// What the commands that read projects share: a scratch preference domain,
// opening a project and the report of a failed reading.

#include "ErrorText.h"

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>

#include <kernwell/KWString.h>
#include <kernwell/KWURL.h>

#include <runtime/UserDefaults.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

namespace plexa {

/// A preference store in a scratch folder for the life of the command, so
/// that reading a project (which may set a preference) leaves the user's
/// alone.
class ScratchPreferenceDomain {
public:
    ScratchPreferenceDomain()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "plexa-info-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            _folder = pattern;
        QVPreferenceManager::Instance();
        _defaults = std::make_unique<rt::UserDefaults>(_folder);
        _store = std::make_unique<QVPreferenceManager>(*_defaults);
        _previous = QVPreferenceManager::_instance;
        QVPreferenceManager::_instance = _store.get();
    }
    ~ScratchPreferenceDomain()
    {
        QVPreferenceManager::_instance = _previous;
        _store.reset();
        _defaults.reset();
        std::error_code error;
        if (!_folder.empty())
            std::filesystem::remove_all(_folder, error);
    }

private:
    std::string _folder;
    std::unique_ptr<rt::UserDefaults> _defaults;
    std::unique_ptr<QVPreferenceManager> _store;
    QVPreferenceManager* _previous = nullptr;
};

/// "plexa: FILE:LINE: message" (or "plexa: FILE: message") on standard error.
inline void reportReadError(const char* file, const QVDocument& document)
{
    std::string why = document.getReadError().toUTF8();
    const unsigned long long line = document.getReadErrorLine();
    if (line) {
        // The reader's message names the file and line itself.
        const std::string marker = "line " + std::to_string(line) + ": ";
        if (const std::size_t at = why.find(marker); at != std::string::npos)
            why = why.substr(at + marker.size());
        std::fprintf(stderr, "plexa: %s:%llu: %s\n", file, line, errorText(why, file).c_str());
    } else {
        std::fprintf(stderr, "plexa: %s: %s\n", file, errorText(why, file).c_str());
    }
}

/// Names the project the engine's messages of this run are about (the
/// first one named holds): "plexa: FILE: message" (HeadlessSession.cpp).
void nameDiagnosticsProject(const char* file);

/// Opens FILE into DOCUMENT and answers its scene; null after reporting why
/// on standard error (the command then exits 3).
inline QVScene* openProjectScene(const char* file, QVDocument& document)
{
    nameDiagnosticsProject(file);
    const KWURL url{KWString(file)};
    document.setLocalizesContent(false);
    bool opened = false;
    try {
        opened = document.open(url);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "plexa: %s: %s\n", file, errorText(error, file).c_str());
        return nullptr;
    }
    if (!opened) {
        reportReadError(file, document);
        return nullptr;
    }
    QVScene* scene = document.getScene();
    if (!scene)
        std::fprintf(stderr, "plexa: %s: the project has no scene\n", file);
    return scene;
}

} // namespace plexa
