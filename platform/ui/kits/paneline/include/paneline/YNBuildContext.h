#pragma once

#include <paneline/PanelineExport.h>

#include <kernwell/KWString.h>

#include <ui/Geometry.h>
#include <ui/TextStyle.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QVChannelBase;

namespace ui {
class View;
}

class QVViewController;
class QVViewCtlrDelegate;

/// What the inspector's controllers are built with: whether they go into a
/// HUD, the bundle whose resources they use, whether rows show animation
/// controls, keys the builders leave for the controllers they make, and
/// the maker of a channel's row.
class PN_EXPORT YNBuildContext {
public:
    /// Makes the row of one channel (null: a plain labelled row).
    using RowMaker = std::function<std::unique_ptr<QVViewController>(QVChannelBase* channel, YNBuildContext* context)>;

    using Localizer = std::function<KWString(const KWString& key)>;

    YNBuildContext(bool isHUD, const KWString& bundleIdentifier);

    bool isHUD() const { return _isHUD; }
    const KWString& bundleIdentifier() const { return _bundleIdentifier; }
    /// Whether the controller built with this context is the root of a pane
    /// (it wraps its view in margins); the root clears it once it has read it.
    bool isRoot() const { return _isRoot; }
    void setIsRoot(bool on) { _isRoot = on; }
    /// The delegate of the tree being built: controllers made with the
    /// context use it until they hang in a tree with a delegate of its own.
    QVViewCtlrDelegate* delegate() const { return _delegate; }
    void setDelegate(QVViewCtlrDelegate* delegate) { _delegate = delegate; }
    /// Whether labels offer the parameter menu (yes unless turned off).
    bool shouldDisplayParameterMenu() const { return _parameterMenu; }
    void setShouldDisplayParameterMenu(bool on) { _parameterMenu = on; }

    // --- Metrics (points) ---------------------------------------------------------
    /// From a row's right end to the right end of its value field.
    double valueMaxXRightOffset() const { return _isHUD ? 8 : 44; }
    /// From a row's right end to the right end of its controls.
    double controlMaxXRightOffset() const { return _isHUD ? 4 : 40; }
    /// The height of one row.
    double rowHeight() const { return 22; }
    /// How far a pop-up reaches past the value column's left edge so that
    /// its title lines up with the text fields' text.
    static double popupAlignmentAdjustment() { return 3; }
    /// The frame of a scrubber that fills a holder view of frame
    /// `superframe` (in the holder's coordinates): its whole width, one
    /// point in from the top and bottom.
    ui::Rect scrubberFrameInSuperframe(const ui::Rect& superframe) const;
    /// Whether sliders are centred in their rows' height (off unless set).
    bool shouldCenterSliders() const { return _centerSliders; }
    void setShouldCenterSliders(bool on) { _centerSliders = on; }
    /// Whether the controllers are built by the application itself (not by
    /// a host that embeds the kit); the host answers false.
    static bool isPlexa() { return true; }
    /// The size of a folder heading that carries a 24-point swatch or an
    /// enable box before its name: the label column wide, 26 points high.
    static ui::Size headingFrameSize() { return ui::Size{kLabelWidth, 26}; }
    /// Gives a control of a row the size and look of this context: a text
    /// field the inspector's 11-point font and, in a HUD, the heads-up look;
    /// other controls are drawn in the kit's one size already. Null: nothing.
    void configureSizeAndThemeVariantForControl(ui::View* control) const;
    /// The inspector's 11-point regular font (pop-ups of headings and rows).
    static ui::Font inspectorFont11Regular();
    static double BrickVerticalMargin() { return 6; }
    static double BrickHorizontalMarginLeft() { return 8; }
    static double BrickHorizontalMarginRight() { return 8; }
    /// Width of the label column and of the value column of a new row.
    static constexpr double kLabelWidth = 110;
    static constexpr double kParamWidth = 170;
    /// A label's view: the label column of one row.
    static ui::Rect labelViewFrame() { return ui::Rect(0, 0, kLabelWidth, 22); }
    /// The label text inside a label view `height` high.
    static ui::Rect labelTextViewFrame(double height, bool isHUD);

    /// The texts of the interface's string table (the application installs
    /// its table; without one a key is its own text).
    static void setLocalizer(Localizer localizer);
    static KWString localizedString(const KWString& key);
    /// Whether rows show animation controls (yes unless turned off).
    bool shouldDisplayAnimIndicator() const { return _animIndicator; }
    void setShouldDisplayAnimIndicator(bool on) { _animIndicator = on; }
    /// For rows built without animation indicator and parameter menu (the
    /// vertex rows): turns both off, keeping what they were in `indicator`
    /// and `menu`, and answers `context` (which may be null);
    /// `restoreIndicatorAndMenu` sets them back once the row is built.
    static YNBuildContext* withoutIndicatorAndMenu(YNBuildContext* context, bool& indicator, bool& menu);
    static void restoreIndicatorAndMenu(YNBuildContext* context, bool indicator, bool menu);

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
    bool _isRoot = false;
    QVViewCtlrDelegate* _delegate = nullptr;
    bool _parameterMenu = true;
    bool _animIndicator = true;
    bool _centerSliders = false;
    std::map<std::string, bool> _keys;
    RowMaker _rowMaker;
};
