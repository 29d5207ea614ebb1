// Finishing a loaded project once its window shows it: the graphics-memory
// warning, missing media, the 32-bit media alert, the 3D text warning and a
// template theme the template manager does not know; and whether the
// document is one of the system's templates.

#include <Talvex/Document/QVDocument.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QV32BitQuickTimeAlertController.h>
#include <Talvex/Document/QVDocumentImportHooks.h>
#include <Talvex/Document/QVObjCDocument.h>

#include <kernwell/KWURL.h>
#include <reelbase/RBPMRSimpleTimer.h>
#include <runtime/Interaction.h>

#include <ctime>
#include <string>
#include <vector>

namespace documentPostLoad {
namespace {

long postLoadSeconds()
{
    const QVDocumentImportHooks& hooks = QVDocument::getImportHooks();
    return hooks.now ? hooks.now() : static_cast<long>(std::time(nullptr));
}

/// Percent-escapes a path as a file URL does (UTF-8 bytes; unreserved
/// characters and '/' stay).
std::string escapeFileURLPath(const std::string& path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Times the finishing of a loaded project, reported when it ends.
class PostLoadTimer {
public:
    PostLoadTimer() { RBPMRSimpleTimerStart(&_timer); }
    ~PostLoadTimer()
    {
        RBPMRSimpleTimerStopAndReportElapsedTime(&_timer, "Plexa Effect", "QVApplication::postLoad", "milliseconds",
                                                 1000.0);
    }
    PostLoadTimer(const PostLoadTimer&) = delete;
    PostLoadTimer& operator=(const PostLoadTimer&) = delete;

private:
    RBPMRSimpleTimer _timer{};
};

} // namespace
} // namespace documentPostLoad

using namespace documentPostLoad;

void QVDocument::checkForSupportedConfig()
{
    if (theApp && theApp->hosted)
        return;
    const QVDocumentImportHooks& hooks = getImportHooks();
    if (!hooks.meetsRecommendedConfig || hooks.meetsRecommendedConfig(*this))
        return;
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    const long now = postLoadSeconds();
    if (preferences) {
        const long last = preferences->getLastVRAMWarning();
        // A clock set back counts as a new period rather than silencing the
        // warning until it catches up.
        if (last != 0 && now >= last && now - last < kVRAMWarningInterval)
            return;
        preferences->setLastVRAMWarning(now);
    }
    rt::Alert alert;
    alert.style = rt::Alert::Style::critical;
    alert.message = QVLocalizedString("Unsupported VRAM Config Title").toUTF8();
    alert.informativeText = QVLocalizedString("Unsupported VRAM Config Message").toUTF8();
    alert.buttons = {QVLocalizedString("Unsupported VRAM Config OK").toUTF8()};
    rt::Interaction::current().runAlert(alert);
}

void QVDocument::postLoad()
{
    const PostLoadTimer timer;
    const QVDocumentImportHooks& hooks = getImportHooks();
    checkForSupportedConfig();

    if (!_postLoadDone) {
        _postLoadDone = true;
        if (_scene) {
            std::string base = _mediaSearchBase.toUTF8();
            if (base.empty())
                base = getFilename().toUTF8();
            // The silent pass over the project's folder and the content
            // folders, then, showing interface, the missing-items sheet.
            const bool showInterface = !(theApp && theApp->hosted);
            _scene->findAllMissingItems(KWURL(KWString(base)), showInterface);

            std::vector<std::string> needs32Bit;
            if (hooks.requires32BitMedia)
                for (auto it = _scene->begin_t<QVFootage>(); it != _scene->end_t<QVFootage>(); ++it)
                    if (hooks.requires32BitMedia(**it))
                        needs32Bit.push_back((*it)->getShortFilename().toUTF8());
            if (!needs32Bit.empty()) {
                QV32BitQuickTimeAlertController alert;
                alert.setFileNames(needs32Bit);
                alert.setProjectName(_objCDocument ? _objCDocument->displayName() : std::string());
                alert.runModal();
            }
        }
    }

    if (_scene && hooks.hasText3D && hooks.show3DTextVRAMWarning && hooks.hasText3D(*_scene))
        hooks.show3DTextVRAMWarning();

    const std::string theme = _theme.toUTF8();
    if (!theme.empty() && hooks.hasTheme && hooks.addTemporaryTheme && !hooks.hasTheme(theme))
        hooks.addTemporaryTheme(theme);

    setIsReady(true);
}

bool QVDocument::isSystemTemplate() const
{
    const std::string path = getFilename().toUTF8();
    if (path.empty())
        return false;
    const std::string url = "file://" + escapeFileURLPath(path);
    const std::vector<std::string> folders = getSystemTemplatePaths();
    for (std::size_t i = 0; i < folders.size() && i < 2; ++i) {
        if (folders[i].empty())
            continue;
        const std::string escaped = escapeFileURLPath(folders[i]);
        // File URLs here carry no host; the "localhost" form is accepted too.
        if (url.rfind("file://localhost" + escaped, 0) == 0 || url.rfind("file://" + escaped, 0) == 0)
            return true;
    }
    return false;
}
