#pragma once

#include <Talvex/TalvexExport.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QVExtendaSharedBase;
class QVScene;

/// The missing-items sheet shown after a project opens with something
/// missing: media files, media in a format nothing reads, missing, obsolete
/// or blocked plug-ins, fonts and text files. It chooses the panel, lists
/// the items and answers the user's choice: 0 Cancel, 1 Search, 2 Reconnect.
///
/// The panels are reached through a view; without one (no window to show a
/// sheet on) nothing is shown and the answer is Cancel. Main thread only.
class QV_EXPORT QVMissingFootageController {
public:
    enum Operation : int { kCancel = 0, kSearch = 1, kReconnect = 2 };
    enum class Panel { missingItems, missingMedia, unsupported, missingAndUnsupported, blockedPlugins };

    struct BlockedPlugin {
        std::string plugName, plugVersion, bundleName;
    };

    class QV_EXPORT View {
    public:
        virtual ~View();
        /// Loads the panels once; false when they cannot be loaded.
        virtual bool load() = 0;
        /// Shows `panel` as a sheet, its reconnect and search buttons
        /// enabled or not, until a button is pressed: that button's
        /// operation.
        virtual int runSheet(Panel panel, bool buttonsEnabled, const QVMissingFootageController& controller) = 0;
    };

    /// The plug-in host's answers for a plug-in object: killed (replaced by
    /// a placeholder) and blocked for documents. Unset, the plug-in object's
    /// own (QVExtendaSharedBase::isPluginKilled and isBlocked).
    using PluginQuery = std::function<bool(const QVExtendaSharedBase& plugin)>;
    static void setPluginQueries(PluginQuery killed, PluginQuery blocked);

    void setScene(QVScene* scene) { _scene = scene; }
    QVScene* getScene() const { return _scene; }
    /// Keeps the dictionary's values.
    void setBlockedPlugs(const std::map<std::string, BlockedPlugin>& plugins);
    /// The plug-ins the open documents blocked (the plug-in manager's list),
    /// by their lookup key: each one's name, version and bundle.
    static std::map<std::string, BlockedPlugin> documentBlockedPlugs();
    void setView(View* view) { _view = view; }

    /// setScene, then the sheet: the operation chosen.
    int askForOperation(QVScene* scene);
    /// The panel for the scene and whether Search and Reconnect are enabled.
    Panel choosePanel(bool& buttonsEnabled) const;

    /// The tables' rows (the same for every table): 0 without a scene.
    int numberOfRows() const;
    /// A cell: columns "Item" and "Kind" by identifier, the others by their
    /// header's title ("Plug-in", "Version", "Bundle").
    std::string objectValue(const std::string& identifier, const std::string& headerTitle, int row) const;

private:
    struct Row {
        std::string item, kind;
    };
    std::vector<Row> rows() const;

    QVScene* _scene = nullptr;
    View* _view = nullptr;
    bool _loaded = false;
    std::vector<BlockedPlugin> _blocked;
};
