/*
 * Carries out the program-wide menu commands: starting project processes, keeping the recent list
 * and showing the about text and manuals. install binds each command name to a static function,
 * and these hold no state of their own. The recent list lives in QVDocumentController, so each
 * function here that changes it then synchronizes the user defaults and refills the Open Recent
 * menu. Opening a file goes through openProjectFile, whether it was chosen in the panel or in the
 * menu.
 */
#include <Talvex/UI/QVApplicationCommands.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/QVProfiler.h>
#include <Talvex/Document/QVDocumentController.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <runtime/Bundle.h>
#include <runtime/Interaction.h>
#include <runtime/Process.h>
#include <runtime/UserDefaults.h>
#include <runtime/Workspace.h>
#include <ui/Application.h>
#include <ui/Menu.h>

#include <filesystem>
#include <system_error>

namespace {

/// The localised text of `key` with its "%@" replaced by `value`.
std::string formatted(const char* key, const std::string& value)
{
    std::string text = QVLocalizedUTF8(key);
    // Only the first placeholder is replaced, and a text without one comes back unchanged.
    // "Version %@" with "2.1" gives "Version 2.1".
    if (const std::size_t at = text.find("%@"); at != std::string::npos)
        text.replace(at, 2, value);
    return text;
}

void tell(const char* titleKey, const char* textKey, const std::string& value)
{
    rt::Alert alert;
    alert.style = rt::Alert::Style::informational;
    alert.title = QVLocalizedUTF8(titleKey);
    alert.message = formatted(textKey, value);
    rt::Interaction::current().runAlert(alert);
}

bool isFile(const std::string& path)
{
    std::error_code error;
    // The overload with an error code reports a missing or unreadable path as false instead of
    // throwing. The code itself is not needed.
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

} // namespace

void QVApplicationCommands::install(ui::Application& application)
{
    application.addCommand("newDocument:", [](void*) { newDocument(); });
    application.addCommand("openDocument:", [](void*) { openDocument(); });
    application.addCommand("openRecentDocument:", [](void* sender) {
        // The sender arrives untyped and the cast checks nothing, so this command may only be sent
        // by a menu item. A null sender is ignored.
        if (auto* item = static_cast<ui::MenuItem*>(sender))
            openRecentDocument(item->tag());
    });
    application.addCommand("clearRecentDocuments:", [](void*) { clearRecentDocuments(); },
                           [](ui::MenuItem*) { return !QVDocumentController::recentDocumentURLs().empty(); });
    application.addCommand("orderFrontAboutPanel:", [](void*) { orderFrontAboutPanel(); });
    application.addCommand("showHelp:", [](void*) { showManual("README"); },
                           [](ui::MenuItem*) { return !manualPath("README").empty(); });
    application.addCommand("showCommandLineHelp:", [](void*) { showManual("cli"); },
                           [](ui::MenuItem*) { return !manualPath("cli").empty(); });
    // The profiler's panel: its statistics, the renderer switches and the
    // threads' table.
    application.addCommand("showDebugWindow:", [](void*) { QVProfiler::getInstance()->toggleProfilerPanel(); });
    // The viewers report when their headset mirror starts and stops.
    QVGLViewer::setResetViewMenuItemHook(&updateResetViewMenuItem);
    // Done last, so the menu already shows the stored projects before the first one is opened.
    refreshRecentDocumentsMenu();
}

namespace {

void enableItemsWithCommand(ui::Menu& menu, const std::string& command, bool enabled)
{
    // Walks the whole tree and does not stop at the first match, so each item with the command
    // changes, at whatever depth it sits.
    for (const auto& item : menu.items()) {
        if (item->submenu())
            enableItemsWithCommand(*item->submenu(), command, enabled);
        if (item->command() == command)
            item->setEnabled(enabled);
    }
}

} // namespace

void QVApplicationCommands::updateResetViewMenuItem(bool mirroring)
{
    // Without an application or a main menu the report is dropped; nothing is remembered for a
    // menu set later.
    if (ui::Application* application = ui::Application::shared())
        if (ui::Menu* main = application->mainMenu())
            enableItemsWithCommand(*main, "resetHMDRotationAction:", mirroring);
}

bool QVApplicationCommands::newDocument()
{
    return rt::Process::launchDetached(rt::Process::executablePath(), newProjectArguments());
}

bool QVApplicationCommands::openProjectFile(const std::string& path)
{
    // The path is one argument of its own: a name that reads like an
    // option is still a file.
    const std::string absolute = std::filesystem::absolute(path).lexically_normal().string();
    // Being absolute, the argument starts with the root, so "-x.plxn" in /work is passed as
    // "/work/-x.plxn" and cannot be read as an option. It also no longer depends on the new
    // process's working directory.
    return rt::Process::launchDetached(rt::Process::executablePath(), {absolute});
}

bool QVApplicationCommands::openDocument()
{
    rt::OpenPanel panel;
    panel.title = QVLocalizedUTF8("Open Project Window Title");
    panel.message = QVLocalizedUTF8("Open Project Prompt");
    panel.allowedFileTypes = {kProjectExtension};
    const rt::OpenPanelResult chosen = rt::Interaction::current().runOpenPanel(panel);
    // A cancelled panel leaves the recent list and the menu as they were.
    if (!chosen.ok || chosen.paths.empty())
        return false;
    bool opened = false;
    // Each chosen file is handled by itself: one that is no regular file or fails to launch is
    // skipped and not noted. The answer is true once at least one has been launched.
    for (const std::string& path : chosen.paths)
        if (isFile(path) && openProjectFile(path)) {
            QVDocumentController::noteNewRecentDocumentURL(path);
            opened = true;
        }
    QVPreferenceManager::Instance()->userDefaults().synchronize();
    refreshRecentDocumentsMenu();
    return opened;
}

bool QVApplicationCommands::openRecentDocument(long index)
{
    // This is a copy, so it still holds the old entries after the list is cleared further down.
    const std::vector<std::string> urls = QVDocumentController::recentDocumentURLs();
    // The index is an item's tag and may not fit the current list: with three entries, 3 and -1
    // are both refused.
    if (index < 0 || static_cast<std::size_t>(index) >= urls.size())
        return false;
    const std::string path = QVDocumentController::pathFromURLString(urls[static_cast<std::size_t>(index)]);
    if (!isFile(path)) {
        // Gone since: off the list, and the user told.
        QVDocumentController::clearRecentDocuments();
        // The remaining entries are noted from last to first, so that the first is noted last and
        // the order is kept. From {A, B, C} with B gone, C is noted and then A, which gives {A, C}
        // again.
        for (auto it = urls.rbegin(); it != urls.rend(); ++it)
            if (*it != urls[static_cast<std::size_t>(index)])
                QVDocumentController::noteNewRecentDocumentURL(QVDocumentController::pathFromURLString(*it));
        QVPreferenceManager::Instance()->userDefaults().synchronize();
        refreshRecentDocumentsMenu();
        tell("Open Recent Missing Title", "Open Recent Missing Text", path);
        return false;
    }
    // A failed launch returns before the list is touched, so the project keeps its place.
    if (!openProjectFile(path))
        return false;
    // Noting the project again marks it as the latest one used. The menu is refilled after that,
    // because its tags are places in this list.
    QVDocumentController::noteNewRecentDocumentURL(path);
    QVPreferenceManager::Instance()->userDefaults().synchronize();
    refreshRecentDocumentsMenu();
    return true;
}

void QVApplicationCommands::clearRecentDocuments()
{
    QVDocumentController::clearRecentDocuments();
    QVPreferenceManager::Instance()->userDefaults().synchronize();
    refreshRecentDocumentsMenu();
}

void QVApplicationCommands::orderFrontAboutPanel()
{
    std::shared_ptr<rt::Bundle> bundle = rt::Bundle::mainBundle();
    const std::string version = bundle ? bundle->shortVersion() : std::string();
    rt::Alert alert;
    alert.style = rt::Alert::Style::informational;
    alert.title = QVLocalizedUTF8("About Plexa Title");
    // A missing bundle and a bundle without a version both show as "?", so the sentence is never
    // left with a gap.
    alert.message = formatted("About Plexa Text", version.empty() ? "?" : version);
    rt::Interaction::current().runAlert(alert);
}

std::string QVApplicationCommands::manualPath(const std::string& name)
{
    std::shared_ptr<rt::Bundle> bundle = rt::Bundle::mainBundle();
    // An empty path stands for a missing manual; the help commands' validators and showManual both
    // rely on that.
    return bundle ? bundle->pathForResource(name, "md", kHelpFolder) : std::string();
}

bool QVApplicationCommands::showManual(const std::string& name)
{
    const std::string path = manualPath(name);
    if (path.empty()) {
        // The message names the file with its extension, for example "cli.md", to match what
        // manualPath looked for.
        tell("Help Missing Title", "Help Missing Text", name + ".md");
        return false;
    }
    return rt::Workspace::current().openWithDefaultApplication({path});
}

void QVApplicationCommands::refreshRecentDocumentsMenu()
{
    ui::Application* app = ui::Application::shared();
    ui::Menu* main = app ? app->mainMenu() : nullptr;
    // A found recent menu implies that app is not null, so the call on it below needs no test of
    // its own. The application is told only after the items have been refilled.
    if (ui::Menu* recent = main ? QVRecentDocumentsMenu(*main) : nullptr) {
        QVFillRecentDocumentsMenu(*recent);
        app->mainMenuChanged();
    }
}
