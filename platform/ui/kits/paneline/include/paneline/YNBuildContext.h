#pragma once

#include <paneline/PanelineExport.h>

#include <kernwell/KWString.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QVChannelBase;
class QVViewController;

/// What the inspector's controllers are built with: whether they go into a
/// HUD, the bundle whose resources they use, whether rows show animation
/// controls, keys the builders leave for the controllers they make, and
/// the maker of a channel's row.
class PN_EXPORT YNBuildContext {
public:
    /// Makes the row of one channel (null: a plain labelled row).
    using RowMaker = std::function<std::unique_ptr<QVViewController>(QVChannelBase* channel, YNBuildContext* context)>;

    YNBuildContext(bool isHUD, const KWString& bundleIdentifier);

    bool isHUD() const { return _isHUD; }
    const KWString& bundleIdentifier() const { return _bundleIdentifier; }
    /// Whether rows show animation controls (yes unless turned off).
    bool shouldDisplayAnimIndicator() const { return _animIndicator; }
    void setShouldDisplayAnimIndicator(bool on) { _animIndicator = on; }

    void setBool(const std::string& key, bool value) { _keys[key] = value; }
    void removeKey(const std::string& key) { _keys.erase(key); }
    /// The key's value; nothing when it is not set.
    std::optional<bool> boolValue(const std::string& key) const;

    void setRowMaker(RowMaker maker) { _rowMaker = std::move(maker); }
    /// The row controller of `channel`: the maker's, else a labelled row.
    std::unique_ptr<QVViewController> parameterControllerForChan(QVChannelBase* channel);

private:
    bool _isHUD;
    KWString _bundleIdentifier;
    bool _animIndicator = true;
    std::map<std::string, bool> _keys;
    RowMaker _rowMaker;
};
