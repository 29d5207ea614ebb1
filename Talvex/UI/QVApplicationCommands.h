#pragma once

#include <Talvex/TalvexExport.h>

#include <string>
#include <vector>

namespace ui {
class Application;
}

/// What the application menu's File and Help items do that belongs to the
/// program rather than to one project window:
///
/// - "newDocument:" (File ▸ New) starts a project in the template browser,
///   in a window of its own;
/// - "openDocument:" (File ▸ Open…) asks for a project file in the open
///   panel and opens it in a window of its own; "openRecentDocument:"
///   (an Open Recent item, the item's tag its place in the recent list)
///   opens that recent project, and takes a project whose file is gone off
///   the list with a word to the user; "clearRecentDocuments:" empties the
///   list (both refill the Open Recent menu);
/// - "orderFrontAboutPanel:" (Help ▸ About) tells the program's name and
///   version; "showHelp:" and "showCommandLineHelp:" open the manuals kept
///   in the application's bundle (the README and the command-line
///   reference) with the desktop's viewer, without the network;
/// - "showDebugWindow:" (Window ▸ Debug Window) shows the profiler's panel,
///   the developer's debug window;
/// - View ▸ Reset Headset View ("resetHMDRotationAction:", answered by the
///   canvas) applies only while a viewer mirrors the headset: the viewers
///   tell the program (`updateResetViewMenuItem`), which enables the item.
///
/// Each project window is a process of its own: New and Open start the
/// application program again (the program of this process) with the
/// template browser or with the chosen file as its only argument, never
/// through a shell.
class QV_EXPORT QVApplicationCommands {
public:
    /// The arguments that start the template browser.
    static std::vector<std::string> newProjectArguments() { return {"--templates"}; }
    /// The extension of project files the open panel offers.
    static constexpr const char* kProjectExtension = "plxn";
    /// The manuals' folder inside the main bundle's resources.
    static constexpr const char* kHelpFolder = "Help";

    /// Adds the commands to the application (the end of every responder
    /// chain) and fills the Open Recent menu of its main menu.
    static void install(ui::Application& application);

    /// The commands, as the items send them (also for tests).
    static bool newDocument();
    static bool openDocument();
    static bool openRecentDocument(long index);
    static void clearRecentDocuments();
    static void orderFrontAboutPanel();
    /// Opens the manual `name` (a Markdown file of the bundle's Help
    /// folder); false, with a word to the user, when it is missing.
    static bool showManual(const std::string& name);
    /// The path of a manual in the main bundle, empty when missing.
    static std::string manualPath(const std::string& name);
    /// Starts the application program with one project file.
    static bool openProjectFile(const std::string& path);
    /// Refills the Open Recent menu of the application's main menu.
    static void refreshRecentDocumentsMenu();
    /// A viewer started (true) or stopped mirroring the headset: the main
    /// menu's Reset Headset View items are enabled or disabled at once.
    static void updateResetViewMenuItem(bool mirroring);
};
