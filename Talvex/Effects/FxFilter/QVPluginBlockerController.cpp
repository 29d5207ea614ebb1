/*
 * Holds the rows and the presentation flags of the blocked plug-ins dialog. The caller fills the
 * table with setBlockedPlugs, reads cells through objectValue, and the two show methods record how
 * the dialog is presented until okNotify clears the shown flag.
 */
#include <Talvex/Effects/FxFilter/QVPluginBlockerController.h>

#include <mutex>

const char* QVPluginBlockerController::nibNameForBundleIdentifier(const std::string& bundleIdentifier)
{
    for (const char* host : kHostEditorBundleIdentifiers)
        if (bundleIdentifier == host)
            return kHostEditorNibName;
    return kNibName;
}

const char* QVPluginBlockerController::nibName(const std::string& bundleIdentifier)
{
    // The argument counts only on the first call; a later call with another identifier still gets
    // the first answer. call_once keeps simultaneous first calls from choosing twice.
    static std::once_flag once;
    static const char* name = nullptr;
    std::call_once(once, [&] { name = nibNameForBundleIdentifier(bundleIdentifier); });
    return name;
}

void QVPluginBlockerController::setBlockedPlugs(const std::map<std::string, QVBlockedPlugIn>& plugs)
{
    // Cleared first, so a new set replaces the old rows. The map's keys decide the row order and
    // are then dropped.
    _blockedPlugs.clear();
    for (const auto& [key, plug] : plugs)
        _blockedPlugs.push_back(plug);
}

std::optional<std::string> QVPluginBlockerController::objectValue(int column, std::size_t row) const
{
    if (row >= _blockedPlugs.size())
        return std::nullopt;
    const QVBlockedPlugIn& plug = _blockedPlugs[row];
    switch (column) {
    case 0:
        return plug.plugName;
    case 1:
        return plug.plugVersion;
    case 2:
        return plug.bundleName;
    default:
        return std::nullopt;
    }
}

void QVPluginBlockerController::showDialog()
{
    _isPresentedAsSheet = false;
    _shown = true;
}

void QVPluginBlockerController::showDialogInWindow()
{
    _isPresentedAsSheet = true;
    _shown = true;
}
