/*
 * Decides which missing-items sheet a scene needs and supplies the text for its tables. A call to
 * askForOperation stores the scene, loads the view on first use, picks a panel and hands control
 * to the view, which reads cells back through numberOfRows and objectValue. Scene rows are
 * collected afresh on each of those calls, so a row index holds only while the scene stays
 * unchanged. The blocked plug-ins table is separate: it reads the list stored by setBlockedPlugs,
 * which has to be filled before the sheet runs.
 */
#include <Talvex/CompositorObject/QVMissingFootageController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageGenerator.h>
#include <Talvex/CompositorObject/QVProgressTimeFormatter.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Effects/FxFilter/QVExtendaRenderUtilities.h>
#include <Talvex/Effects/FxFilter/QVExtendaSharedBase.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>
#include <Talvex/Effects/FxFilter/QVFxGenerator.h>
#include <Talvex/Effects/QVEffect.h>

#include <extenda/ADNAddonry.h>
#include <extenda/ADNPlugIn.h>
#include <runtime/Log.h>

namespace missingItems {

// The killed override shared by all controllers in the process. It starts as an empty
// std::function, which tests false, and isKilled then falls back to the plug-in's own answer.
QVMissingFootageController::PluginQuery& killedQuery()
{
    static QVMissingFootageController::PluginQuery query;
    return query;
}

QVMissingFootageController::PluginQuery& blockedQuery()
{
    static QVMissingFootageController::PluginQuery query;
    return query;
}

// Unless told otherwise, the plug-in's own answers: on the killed list (and
// replaced by a placeholder), blocked for documents when it was made.
bool isKilled(const QVExtendaSharedBase* plugin)
{
    // A null plug-in counts as not killed, so callers can pass the result of a failed dynamic_cast
    // without testing it first.
    if (!plugin)
        return false;
    return killedQuery() ? killedQuery()(*plugin) : plugin->isPluginKilled();
}

bool isBlocked(const QVExtendaSharedBase* plugin)
{
    if (!plugin)
        return false;
    return blockedQuery() ? blockedQuery()(*plugin) : plugin->isBlocked();
}

// Decodes percent escapes in one pass, without decoding its own output again: "a%20b" gives "a b"
// (2 * 16 + 0 = 32, a space), and "%2520" gives "%20".
std::string unescape(const std::string& text)
{
    auto hex = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs two characters after the sign and both must be hex digits. Otherwise the
        // percent sign is copied as it stands, so "100%" comes through unchanged.
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A path without a slash is returned whole, and one that ends in a slash gives an empty string.
std::string lastComponent(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// A plug-in that is missing, or blocked for documents (which the host
/// treats as not there).
bool pluginMissing(QVEffect* effect, KWString& name)
{
    // The name is filled by the isPluginMissing call, so that call has to come first. The blocked
    // test runs only when it answers false.
    return effect->isPluginMissing(&name) || isBlocked(QVExtenda_GetSharedBase(effect));
}

bool pluginMissing(QVImageGenerator* generator, KWString& name)
{
    return generator->isPluginMissing(&name) || isBlocked(QVExtenda_GetSharedBase(generator));
}

} // namespace missingItems

QVMissingFootageController::View::~View() = default;

// Replaces both overrides for the whole process. Passing an empty function brings back the
// plug-in's own answer for that question.
void QVMissingFootageController::setPluginQueries(PluginQuery killed, PluginQuery blocked)
{
    missingItems::killedQuery() = std::move(killed);
    missingItems::blockedQuery() = std::move(blocked);
}

void QVMissingFootageController::setBlockedPlugs(const std::map<std::string, BlockedPlugin>& plugins)
{
    // The new list replaces the old one. Its rows follow the map's key order, and the keys
    // themselves are dropped.
    _blocked.clear();
    for (const auto& [key, plugin] : plugins)
        _blocked.push_back(plugin);
}

std::map<std::string, QVMissingFootageController::BlockedPlugin> QVMissingFootageController::documentBlockedPlugs()
{
    const ADNAddonry& addonry = ADNAddonry::sharedAddonry();
    std::map<std::string, BlockedPlugin> plugs;
    for (const auto& [key, displayName] : addonry.blockedDocumentPlugins()) {
        // The key is "UUID version".
        const std::shared_ptr<const ADNPlugIn> record = addonry.plugInWithUUID(key.substr(0, key.find(' ')));
        BlockedPlugin plug;
        // The registered plug-in's display name wins. The name stored with the blocked entry is
        // used when there is no record or the record's name is empty; without a record, version
        // and bundle stay empty.
        plug.plugName = record && !record->displayName.empty() ? record->displayName : displayName;
        if (record) {
            plug.plugVersion = record->version;
            plug.bundleName = missingItems::lastComponent(record->bundlePath);
        }
        plugs.emplace(key, std::move(plug));
    }
    return plugs;
}

int QVMissingFootageController::askForOperation(QVScene* scene)
{
    setScene(scene);
    // Loading is tried again on each call until it succeeds once, after which the view is not
    // asked to load again.
    if (_view && !_loaded) {
        _loaded = _view->load();
        if (!_loaded)
            rt::Log::error("Unable to load missing items panel xib");
    }
    bool enabled = false;
    const Panel panel = choosePanel(enabled);
    // No sheet without a window to show it on, nor without its panels.
    if (!_view || !_loaded)
        return kCancel;
    return _view->runSheet(panel, enabled, *this);
}

QVMissingFootageController::Panel QVMissingFootageController::choosePanel(bool& buttonsEnabled) const
{
    // Flags gathered over the scene: m for a missing file whose codec is present, u for a missing
    // codec, kf and kg for killed filters and generators, bf and bg for blocked ones.
    bool m = false, u = false, kf = false, kg = false, bf = false, bg = false;
    if (_scene) {
        for (auto it = _scene->begin_t<QVFootage>(); it != _scene->end_t<QVFootage>(); ++it) {
            if (!*it)
                continue;
            // A footage item with both its file and its codec missing counts as unsupported only,
            // so it sets u and leaves m alone.
            m = m || ((*it)->getIsFileMissing() && !(*it)->getIsCodecMissing());
            u = u || (*it)->getIsCodecMissing();
        }
        for (auto it = _scene->begin_t<QVElement>(); it != _scene->end_t<QVElement>(); ++it) {
            if (!*it)
                continue;
            for (QVEffect* effect : (*it)->getEffects())
                if (auto* filter = dynamic_cast<QVFxFilter*>(effect)) {
                    kf = kf || missingItems::isKilled(filter);
                    bf = bf || missingItems::isBlocked(filter);
                }
            if (auto* generator = dynamic_cast<QVFxGenerator*>(*it)) {
                kg = kg || missingItems::isKilled(generator);
                bg = bg || missingItems::isBlocked(generator);
            }
        }
    }
    // Only media enables the buttons. A scene whose sole problem is a killed or blocked plug-in
    // gets its panel with Search and Reconnect disabled.
    buttonsEnabled = m || u;
    const bool blocked = bf || bg, unsupported = u || kf || kg;
    // Blocked plug-ins get their own panel only when nothing else was flagged. Together with a
    // missing file, for example, the result is missingAndUnsupported.
    if (blocked && !m && !unsupported)
        return Panel::blockedPlugins;
    if (blocked)
        return Panel::missingAndUnsupported;
    // Also reached when only fonts, text files or missing plug-ins are affected, because none of
    // these sets a flag above.
    if (!m && !unsupported)
        return Panel::missingItems;
    if (!m)
        return Panel::unsupported;
    if (unsupported)
        return Panel::missingAndUnsupported;
    return Panel::missingMedia;
}

std::vector<QVMissingFootageController::Row> QVMissingFootageController::rows() const
{
    using namespace missingItems;
    std::vector<Row> list;
    if (!_scene)
        return list;
    // The missing file decides whether there is a row; the codec only picks the text of the Kind
    // column.
    for (auto it = _scene->begin_t<QVFootage>(); it != _scene->end_t<QVFootage>(); ++it)
        if (*it && (*it)->getIsFileMissing())
            list.push_back({unescape(lastComponent((*it)->getMissingFileURL().toUTF8())),
                            QVLocalizedUTF8((*it)->getIsCodecMissing() ? "Missing Kind Unsupported Footage"
                                                                 : "Missing Kind Footage")});
    for (auto it = _scene->begin_t<QVElement>(); it != _scene->end_t<QVElement>(); ++it) {
        QVElement* element = *it;
        if (!element)
            continue;
        for (QVEffect* effect : element->getEffects()) {
            if (!effect)
                continue;
            auto* plugin = dynamic_cast<QVFxFilter*>(effect);
            KWString name;
            if (pluginMissing(effect, name)) {
                // Effects of other classes have a null plugin here. They show the name from the
                // missing query, while filters show the effect's own name.
                list.push_back({plugin ? effect->getName().toUTF8() : name.toUTF8(),
                                QVLocalizedUTF8(isBlocked(plugin) ? "Blocked Kind Filter" : "Missing Kind Filter")});
            } else if (isKilled(plugin)) {
                list.push_back({QVProgressTimeFormatter::fill(QVLocalizedUTF8("Obsolete Extenda"), {effect->getName().toUTF8()}),
                                QVLocalizedUTF8("Substituted Placeholder Extenda")});
            }
        }
        // One element can add several rows: one for each bad effect, one for each missing font and
        // one for its text file.
        const int fonts = element->getNumberOfMissingFonts();
        for (int i = 0; i < fonts; ++i) {
            int kind = 0;
            KWString name, kindText;
            element->getMissingFontName(i, kind, name);
            element->getMissingFontKind(i, kind, kindText);
            list.push_back({name.toUTF8(), kindText.empty() ? QVLocalizedUTF8("Missing Kind Font") : kindText.toUTF8()});
        }
        KWString path;
        if (element->isMissingFile(path))
            list.push_back({path.toUTF8(), QVLocalizedUTF8("Missing file")});
    }
    // Generators after every element (the row count is the same).
    for (auto it = _scene->begin_t<QVImageGenerator>(); it != _scene->end_t<QVImageGenerator>(); ++it) {
        QVImageGenerator* generator = *it;
        if (!generator)
            continue;
        auto* plugin = dynamic_cast<QVFxGenerator*>(generator);
        KWString name;
        if (pluginMissing(generator, name)) {
            list.push_back({plugin ? generator->getName().toUTF8() : name.toUTF8(),
                            QVLocalizedUTF8(isBlocked(plugin) ? "Blocked Kind Generator" : "Missing Kind Generator")});
        } else if (isKilled(plugin)) {
            list.push_back({QVProgressTimeFormatter::fill(QVLocalizedUTF8("Obsolete Extenda"), {generator->getName().toUTF8()}),
                            QVLocalizedUTF8("Substituted Placeholder Extenda")});
        }
    }
    return list;
}

int QVMissingFootageController::numberOfRows() const { return static_cast<int>(rows().size()); }

std::string QVMissingFootageController::objectValue(const std::string& identifier, const std::string& headerTitle,
                                                    int row) const
{
    if (identifier == "Item" || identifier == "Kind") {
        const std::vector<Row> list = rows();
        // The list is rebuilt for each cell, so the index is checked against the present scene. A
        // negative row is caught before the cast, which would turn it into a huge unsigned number.
        if (row < 0 || static_cast<std::size_t>(row) >= list.size())
            return QVLocalizedUTF8("Missing Kind Not Found");
        return identifier == "Item" ? list[std::size_t(row)].item : list[std::size_t(row)].kind;
    }
    // The remaining columns belong to the blocked plug-ins table, so the row is checked against
    // that list. A row out of range or an unknown title gives an empty cell.
    if (row < 0 || static_cast<std::size_t>(row) >= _blocked.size())
        return std::string();
    const BlockedPlugin& plugin = _blocked[std::size_t(row)];
    if (headerTitle == "Plug-in")
        return plugin.plugName;
    if (headerTitle == "Version")
        return plugin.plugVersion;
    if (headerTitle == "Bundle")
        return plugin.bundleName;
    return std::string();
}
