/*
 * Builds the inspector's or HUD's panel for a scene's project settings and carries edits from its
 * controls into the scene and its document. A nib builder makes the sections, rows that do not
 * suit the document kind are hidden, and update() then copies the model into the controls. An edit
 * typically stops rendering, records undo, writes the setting and posts notification flags; for
 * scrubbers and sliders the undo step is taken when the drag begins, not in the setter. Many rows
 * are also registered by label, so rows() and setRowValue() can read and write them as text.
 */
#include <Talvex/UI/QVProjectPropertiesCtlr.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Library/TMManager.h>
#include <Talvex/Library/TMTheme.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/UI/QVFieldFormatters.h>
#include <Talvex/UI/QVHUDManager.h>
#include <Talvex/UI/QVNumberFormatter.h>
#include <Talvex/UI/state/QVPixelAspectRatios.h>
#include <Talvex/UI/state/QVProjectPreset.h>
#include <Talvex/UI/state/QVProjectPresetManager.h>
#include <Talvex/UI/QVProjectPublishingCtlr.h>
#include <Talvex/UI/QVTimecodeFormatter.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>
#include <Talvex/Undo/QVSceneGamutUndo.h>
#include <Talvex/Undo/QVSceneRangeUndo.h>
#include <Talvex/Undo/QVSceneSettingsUndo.h>

#include <paneline/QVFolderGroupController.h>
#include <paneline/QVKitViews.h>
#include <paneline/QVViewControllerGroup.h>
#include <paneline/YNBuildContext.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorGamut.h>
#include <kernwell/KWColorSpaceCache.h>

#include <runtime/Interaction.h>
#include <runtime/Log.h>
#include <runtime/NotificationCenter.h>

#include <ui/Menu.h>
#include <ui/NibRegistry.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGControls.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>
#include <widgetry/WGScrubber.h>
#include <widgetry/WGSlider.h>
#include <widgetry/WGTextField.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>

namespace {

constexpr double kRowHeight = 24;
constexpr double kLabelWidth = 56;
// The label's 56 plus a gap of 5.
constexpr double kControlX = 61;

/// A scrubber's number: decimals, bounds, an optional suffix.
std::shared_ptr<WGScrubbableNumberFormatter> numberFormatter(int decimals, double minimum, double maximum,
                                                             std::string suffix = {})
{
    // The formatter limits what is shown and typed in the field; the setters and the row parsers
    // check their ranges again for themselves.
    auto f = std::make_shared<WGScrubbableNumberFormatter>(decimals, std::move(suffix));
    f->setMinimum(minimum);
    f->setMaximum(maximum);
    return f;
}

/// The locale's decimal separator (the C locale's while the interface runs
/// in it).
char decimalSeparator()
{
    const std::lconv* conv = std::localeconv();
    return conv && conv->decimal_point && *conv->decimal_point ? *conv->decimal_point : '.';
}

// Registration and loading have to use the same name, or the load finds no builder.
constexpr const char* kProjectPropertiesNib = "QVProjectPropertiesCtlr";

/// A localised format with one "%@" (or "%s") for the name.
std::string formatWithName(std::string format, const std::string& name)
{
    // Only the first mark found is replaced: "%@ (default)" with "HD" gives "HD (default)". A
    // format without a mark still shows the name, appended after a space, as in "Default HD".
    for (const char* mark : {"%@", "%s"}) {
        const std::size_t at = format.find(mark);
        if (at != std::string::npos)
            return format.replace(at, 2, name);
    }
    return format + " " + name;
}

std::string number(double v, int digits)
{
    // Fixed notation with the given number of decimals: 23.976 with 2 gives "23.98", and 3 with 0
    // gives "3".
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.*f", digits, v);
    return buffer;
}

bool parseInt(const std::string& text, long long& out)
{
    char* end = nullptr;
    // The whole text has to be a number, so "12px" is refused, and out stays untouched on failure.
    // The test for an empty text is needed because the end pointer then also stands on the
    // terminator. A number too large for the type saturates at its limit and is left to the
    // caller's range check.
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || !end || *end != '\0')
        return false;
    out = v;
    return true;
}

bool parseDouble(const std::string& text, double& out)
{
    char* end = nullptr;
    // strtod also reads "inf" and "nan" and turns an overflow such as "1e999" into infinity; the
    // finite check keeps those out of the settings.
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || !end || *end != '\0' || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

} // namespace

QVProjectPropertiesCtlr::~QVProjectPropertiesCtlr() = default;

double QVProjectPropertiesCtlr::rowWidth(bool isHUD)
{
    // The HUD's rows fit between its margins: a margin of 8, for example, would give 300 - 16 - 4
    // = 280. The inspector's rows are a label and a parameter column wide.
    return isHUD ? 300 - 2 * QVHUDManager::horizontalMargin() - 4
                 : YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth;
}

// Null without a scene, and callers also allow for a scene without a document, so each use tests
// the result.
QVDocument* QVProjectPropertiesCtlr::document() const { return _pScene ? _pScene->getDocument() : nullptr; }

bool QVProjectPropertiesCtlr::buildUIWithSceneNodes(const std::vector<QVSceneNode*>& nodes, YNBuildContext* context)
{
    // The panel is built for a selection of exactly one project node that has a scene. Every other
    // selection answers true as well, with nothing built.
    if (nodes.size() != 1)
        return true;
    auto* project = dynamic_cast<QVProjectNode*>(nodes.front());
    if (!project || !project->getScene())
        return true;
    // The setters test this pointer before they touch the scene, so a failed cast leaves a panel
    // that does nothing.
    _pScene = dynamic_cast<QVScene*>(project->getScene());
    if (!_pScene)
        return true;
    buildPropertiesUI(context);
    return true;
}

std::unique_ptr<QVViewController> QVProjectPropertiesCtlr::makeFauxBrick(const std::shared_ptr<ui::View>& section,
                                                                           const char* labelKey,
                                                                           YNBuildContext* context)
{
    // A brick of the section: a group on the section view, headed by the
    // label text without a channel and a folder row without a reset.
    auto group = std::make_unique<QVViewControllerGroup>(nullptr, context);
    group->setView(section);
    auto heading = std::make_unique<QVProjectPaneHeadingRow>(nullptr, context, QVLocalizedString(labelKey));
    heading->setIsBrick(true);
    // The folder controller takes over both the heading and the group, so the caller has a single
    // object to pass on.
    return std::make_unique<QVFolderGroupController>(std::move(heading), std::move(group), context);
}

QVViewController* QVProjectPropertiesCtlr::addFauxBrickForView(const std::shared_ptr<ui::View>& section,
                                                              const char* labelKey, YNBuildContext* context)
{
    if (!section)
        return nullptr;
    addController(makeFauxBrick(section, labelKey, context), true);
    // The controller list owns the brick; the pointer is only lent. It is taken from the end of
    // the list, where addController has just put it.
    return controllers().back().get();
}

void QVProjectPropertiesCtlr::changeGeneralViewHeight(double d)
{
    // Our views measure from the top: the General view's rows keep their
    // places when it grows or shrinks at its foot.
    if (!_pGeneralView)
        return;
    const ui::Rect f = _pGeneralView->frame();
    // The top edge stays and the height changes by d, stopping at 0: a view 384 high with d = -24
    // becomes 360.
    _pGeneralView->setFrame(ui::Rect(f.minX(), f.minY(), f.width(), std::max(0.0, f.height() + d)));
}

void QVProjectPropertiesCtlr::hideGeneralRow(ui::View* row)
{
    // A row that is already hidden is left alone; otherwise its gap would be closed a second time
    // and the rows below would slide over their neighbours.
    if (!row || row->isHidden() || !_pGeneralView)
        return;
    const double h = row->frame().height();
    const double top = row->frame().minY();
    row->setHidden(true);
    // With rows at 0, 24, 48 and 72, hiding the one at 24 moves 48 to 24 and 72 to 48, and the
    // view shrinks from 96 to 72. Hidden rows below move too, so several rows can be hidden one
    // after another in whichever order.
    for (const auto& other : _pGeneralView->subviews())
        if (other.get() != row && other->frame().minY() > top) {
            const ui::Rect f = other->frame();
            other->setFrame(ui::Rect(f.minX(), f.minY() - h, f.width(), f.height()));
        }
    changeGeneralViewHeight(-h);
}

void QVProjectPropertiesCtlr::makeScrubberRevealed(WGScrubber& scrubber)
{
    const ui::Rect f = scrubber.frame();
    scrubber.setScrubberStyle(3);
    // Gives the scrubber a height of 14 and centres it, one point lower: a frame at y 1 with
    // height 22 moves to 1 + 4 + 1 = 6. A frame already 14 high still moves down by 1, so this
    // must run once per scrubber.
    scrubber.setFrame(ui::Rect(f.minX(), f.minY() + std::ceil((f.height() - 14) / 2) + 1, f.width(), 14));
}

void QVProjectPropertiesCtlr::awakeFromNib()
{
    // The builder calls this after makeNibViews, when the outlets have been set.
    for (WGScrubber* s : {_pWidthScrubber.get(), _pHeightScrubber.get(), _pPixelARScrubber.get(),
                          _pMotionBlurSamplesScrubber.get(), _pMotionBlurDurationScrubber.get(),
                          _pReflectionRecursionLimitScrubber.get()}) {
        if (!s)
            continue;
        s->setDrawsBackground(false);
        s->setScrubberStyle(3);
        s->setSensitivities(1, 10, 0.1);
    }
}

int QVProjectPropertiesCtlr::presetCount() const
{
    // Also the base of the preset pop-up's tags: presets use 0 to count - 1, and the custom item
    // uses count + 1.
    return static_cast<int>(QVProjectPresetManager::sharedInstance().numPresets());
}

void QVProjectPropertiesCtlr::buildPropertiesUI(YNBuildContext* context)
{
    // A function-local static, so the builder is registered the first time a panel is built and
    // not again for later ones.
    static const bool registered = [] {
        ui::NibRegistry::registerBuilder<QVProjectPropertiesCtlr>(kProjectPropertiesNib, [](QVProjectPropertiesCtlr& owner) {
            owner.makeNibViews(owner._nibContext);
            owner.awakeFromNib();
        });
        return true;
    }();
    (void)registered;
    // The builder receives only the owner, so the context travels through this member. It is
    // cleared right after the load, because the context is borrowed for the build alone.
    _nibContext = context;
    const bool loaded = ui::NibRegistry::load(kProjectPropertiesNib, *this) && _pGeneralView;
    _nibContext = nullptr;
    if (!loaded) {
        rt::Log::error("Unable to load QVProjectPropertiesCtlr nib");
        return;
    }
    // From here on update() may touch the controls. Before this point, or after a failed load, it
    // returns without using the outlets.
    _built = true;

    // Separators: each row of a section is set off from the one above it;
    // the Motion Blur rows all are (the first under the brick's heading).
    auto separate = [](ui::View* section, bool first) {
        if (!section)
            return;
        // With first false the top row of a section is passed over and gets no separator; with
        // first true every row gets one.
        bool skip = !first;
        for (const auto& row : section->subviews()) {
            if (skip) {
                skip = false;
                continue;
            }
            if (auto* flipped = dynamic_cast<QVFlippedView*>(row.get()))
                flipped->setIsSecondarySeparatorEnabled(true);
        }
    };
    separate(_pGeneralView.get(), false);
    separate(_pReflectionView.get(), false);
    separate(_pSharperScalingView.get(), false);
    separate(_pMotionBlurView.get(), true);

    // Rows by document kind: the host duration only for transitions, the
    // template flags for every template.
    QVDocument* doc = document();
    // A scene without a document is treated as a composition, which hides both the host duration
    // and the template flags.
    const QVDocumentType kind = doc ? doc->getDocumentType() : kQVDocumentTypeComposition;
    _hostDurationRow = kind == kQVDocumentTypeTransition;
    _templateRows = kind != kQVDocumentTypeComposition;
    // The General view starts with 16 rows of 24, which is 384. A transition keeps them all,
    // another template loses the host duration and has 360, and a composition loses three rows and
    // has 312.
    if (!_hostDurationRow)
        hideGeneralRow(_pOverrideRLDurCheck->superview());
    if (!_templateRows) {
        hideGeneralRow(_pIsDesignedFor4kCheck->superview());
        hideGeneralRow(_pOverrideRLTColorSpaceCheck->superview());
    }

    // The bricks appear in the order they are added. Rows are hidden before this, so a brick takes
    // its section at the final height.
    addFauxBrickForView(_pGeneralView, "Inspector Project Properties General", context);
    addFauxBrickForView(_pSharperScalingView, "Inspector Project Properties Sharper Scaling", context);
    addFauxBrickForView(_pMotionBlurView, "Inspector Project Properties Motion Blur", context);
    addFauxBrickForView(_pReflectionView, "Inspector Project Properties Reflections", context);
    addFauxBrickForView(_pDescriptionView, "Inspector Project Properties Description", context);
    // First fill of the controls; it needs _built to be set already.
    update();
}

// --- The nib's views ----------------------------------------------------------------------------

/// The measures are taken against the content width W; the rows are as wide
/// as the inspector's (or the HUD's) rows, which hold the pop-ups' and the
/// sliders' right ends past W.
struct QVProjectPropertiesCtlr::NibLayout {
    // Members are initialised in the order they are declared, not in the order of the
    // constructor's list: hud, W and valueOffset have to stay ahead of popUpWidth and
    // controlWidth, which are computed from them.
    YNBuildContext* context;
    bool hud;
    double W;
    double rowW;
    double valueOffset;
    double controlOffset;
    double popUpWidth;
    /// Text fields end where the pop-ups' titles end.
    double controlWidth;

    // Works without a context too, on fixed offsets. For a W of 260 outside the HUD, controlWidth
    // is then 260 - 44 = 216, while the pop-ups add the alignment adjustment to that.
    NibLayout(YNBuildContext* buildContext, double contentWidth)
        : context(buildContext),
          hud(buildContext && buildContext->isHUD()),
          W(contentWidth),
          rowW(rowWidth(hud)),
          valueOffset(buildContext ? buildContext->valueMaxXRightOffset() : (hud ? 8 : 44)),
          controlOffset(buildContext ? buildContext->controlMaxXRightOffset() : (hud ? 4 : 40)),
          popUpWidth(W - valueOffset + (hud ? 0 : YNBuildContext::popupAlignmentAdjustment())),
          controlWidth(W - valueOffset)
    {
    }

    std::shared_ptr<WGPopUpButton> popUp(const std::shared_ptr<ui::View>& row) const
    {
        auto p = std::make_shared<WGPopUpButton>(ui::Rect(kControlX, 2, popUpWidth, kRowHeight - 4));
        // Each pop-up gets a menu of its own; the panel later finds items through it by tag or
        // title.
        p->setMenu(std::make_shared<ui::Menu>());
        row->addSubview(p);
        return p;
    }
    /// The five scrubbers of the nib sit in holders of their own and take the
    /// build context's frame for the holder; the pixel aspect's sits in its row.
    std::shared_ptr<WGScrubber> scrubber(const std::shared_ptr<ui::View>& row, double x, double w,
                                         std::shared_ptr<WGFormatter> f) const
    {
        // The holder takes the place in the row and the scrubber is framed inside it. Without a
        // context the scrubber is inset by 1 above and below, which makes it 22 high in a row of
        // 24.
        const ui::Rect holderFrame(x, 0, w, kRowHeight);
        auto holder = std::make_shared<ui::View>(holderFrame);
        const ui::Rect frame = context ? context->scrubberFrameInSuperframe(holderFrame)
                                       : ui::Rect(0, 1, w, kRowHeight - 2);
        auto s = std::make_shared<WGScrubber>(frame);
        s->setFormatter(std::move(f));
        holder->addSubview(s);
        row->addSubview(holder);
        return s;
    }
    std::shared_ptr<WGTextField> field(const std::shared_ptr<ui::View>& row, std::shared_ptr<WGFormatter> f) const
    {
        auto t = std::make_shared<WGTextField>(ui::Rect(kControlX, 2, controlWidth, kRowHeight - 4));
        // A null formatter makes a plain text field, as for the two description fields.
        if (f)
            t->setFormatter(std::move(f));
        row->addSubview(t);
        return t;
    }
    std::shared_ptr<WGButton> check(const std::shared_ptr<ui::View>& row) const
    {
        // The box lands at x = W - 60. Its parent is the row itself, which the hiding code relies
        // on when it reaches the row through superview().
        auto b = std::make_shared<WGButton>(ui::Rect(W - 78 + 18, 3, 18, 18));
        b->setButtonType(WGButton::Type::checkBox);
        row->addSubview(b);
        return b;
    }
    std::shared_ptr<WGSlider> slider(const std::shared_ptr<ui::View>& row, double lo, double hi) const
    {
        const double h = 14;
        // Centred sliders sit at y (24 - 14) / 2 = 5, others at 4. The slider starts at x 138,
        // just past a scrubber that runs from 61 to 131.
        const double y = context && context->shouldCenterSliders() ? std::floor((kRowHeight - h) / 2) : 4;
        auto s = std::make_shared<WGSlider>(ui::Rect(138, y, W - controlOffset - 57, h));
        s->setRange(lo, hi);
        row->addSubview(s);
        return s;
    }
};

/// A section view that stacks labelled rows (flipped views, so that they can
/// show the separator) from the top.
struct QVProjectPropertiesCtlr::NibSection {
    std::shared_ptr<ui::View> view;
    // Both the top of the next row and the height of the section so far.
    double y = 0;
    double width;
    explicit NibSection(double w) : view(std::make_shared<ui::View>(ui::Rect(0, 0, w, 0))), width(w) {}
    std::shared_ptr<ui::View> addRow(const std::string& label)
    {
        // The third row, for example, is placed at y 48 and leaves the section 72 high. The order
        // of the calls is therefore the order on screen.
        auto row = std::make_shared<QVFlippedView>(ui::Rect(0, y, width, kRowHeight));
        auto text = std::make_shared<QVLabelText>(ui::Rect(0, 2, kLabelWidth, kRowHeight - 4));
        text->setEditable(false);
        text->setAlignment(ui::TextAlignment::right);
        text->setStringValue(label);
        row->addSubview(text);
        view->addSubview(row);
        y += kRowHeight;
        view->setFrame(ui::Rect(0, 0, width, y));
        return row;
    }
};

void QVProjectPropertiesCtlr::addControl(const std::string& label, std::shared_ptr<ui::View> row,
                                         std::function<std::string()> get,
                                         std::function<bool(const std::string&)> set)
{
    // The label is a fixed key for rows() and setRowValue(), separate from the localised text on
    // screen. One view row can carry several controls, as width and height do. A null set marks a
    // value that can only be read.
    auto c = std::make_unique<Control>();
    c->label = label;
    c->get = std::move(get);
    c->set = std::move(set);
    c->row = std::move(row);
    _controls.push_back(std::move(c));
}

void QVProjectPropertiesCtlr::makeNibViews(YNBuildContext* context)
{
    // The width is settled first, since the layout derives every control's measures from it.
    _contentWidth = context && context->isHUD() ? kHUDWidth : kInspectorWidth;
    const NibLayout layout(context, _contentWidth);
    _pGeneralView = makeGeneralView(layout);
    _pSharperScalingView = makeSharperScalingView(layout);
    _pMotionBlurView = makeMotionBlurView(layout);
    _pReflectionView = makeReflectionView(layout);
    _pDescriptionView = makeDescriptionView(layout);
    // Dereferenced without a test: the section makers above have just created all six scrubbers. A
    // section dropped from this method must leave this list as well.
    for (WGScrubber* s : {_pWidthScrubber.get(), _pHeightScrubber.get(), _pPixelARScrubber.get(),
                          _pMotionBlurSamplesScrubber.get(), _pMotionBlurDurationScrubber.get(),
                          _pReflectionRecursionLimitScrubber.get()})
        makeScrubberRevealed(*s);
}

std::shared_ptr<ui::View> QVProjectPropertiesCtlr::makeGeneralView(const NibLayout& layout)
{
    NibSection general(layout.rowW);
    // Rows stack in the order of these calls. The start height is fixed here for every kind of
    // document; rows that do not apply are hidden after the load.
    addPresetRow(layout, general);
    addSizeRow(layout, general);
    addPixelAspectRatioRow(layout, general);
    addFieldOrderRow(layout, general);
    addFrameRateRow(layout, general);
    addDurationRow(layout, general);
    addHostDurationRow(layout, general);
    addStartTimeRow(layout, general);
    addColorProcessingRow(layout, general);
    addBackgroundColorRow(general);
    addBackgroundRows(layout, general);
    addTemplateRows(layout, general);
    addThemeRow(layout, general);
    addProjectionRow(layout, general);
    return general.view;
}

void QVProjectPropertiesCtlr::addPresetRow(const NibLayout& layout, NibSection& general)
{
    auto row = general.addRow(QVLocalizedUTF8("Project Properties Preset"));
    _pSelectPresetPopUp = layout.popUp(row);
    QVProjectPresetManager& presets = QVProjectPresetManager::sharedInstance();
    // Taken once, so that the items' tags and the custom tag belong to the same count.
    const int n = presetCount();
    std::vector<int> threeSixty;
    const auto defaultPreset = presets.defaultProjectPreset();
    auto addPreset = [&](int i) {
        const auto preset = presets.projectPresetAtIndex(i);
        if (!preset)
            return;
        std::string title = preset->name();
        // The default preset is marked in its title by a localised format around the name.
        if (defaultPreset && preset.get() == defaultPreset.get())
            title = formatWithName(QVLocalizedUTF8("Project Settings Bullet Format"), title);
        auto item = std::make_shared<ui::MenuItem>(title, "");
        // The tag holds the manager's index because the position in the menu does not: 360 presets
        // are moved down and separators stand between.
        item->setTag(i);
        _pSelectPresetPopUp->addMenuItem(item);
    };
    // Flat presets are added at once and 360 presets are collected for a group of their own. With
    // presets 0 and 2 flat and 1 in 360, the tags read 0, 2, separator, 1, separator, 4.
    for (int i = 0; i < n; ++i) {
        const auto preset = presets.projectPresetAtIndex(i);
        if (preset && preset->get360ProjectMode() != 0)
            threeSixty.push_back(i);
        else
            addPreset(i);
    }
    if (!threeSixty.empty()) {
        _pSelectPresetPopUp->addMenuItem(ui::MenuItem::separator());
        for (int i : threeSixty)
            addPreset(i);
    }
    _pSelectPresetPopUp->addMenuItem(ui::MenuItem::separator());
    auto custom = std::make_shared<ui::MenuItem>(QVLocalizedUTF8("Project Settings Custom Preset"), "");
    // Beyond every preset index, so selectPreset ignores it: choosing the custom item changes no
    // setting.
    custom->setTag(n + 1);
    _pSelectPresetPopUp->addMenuItem(custom);
    _pSelectPresetPopUp->setAction([this](WGPopUpButton& p) {
        // The item is tested because the index may name no item when nothing is selected.
        if (ui::MenuItem* item = p.itemAtIndex(p.indexOfSelectedItem()))
            selectPreset(static_cast<int>(item->tag()));
    });
    addControl("Preset", row, [this] { return _pSelectPresetPopUp->titleOfSelectedItem(); },
               [this](const std::string& v) {
                   // Matches the title as shown, including the mark on the default preset, which
                   // is also what the getter answers.
                   ui::MenuItem* item = _pSelectPresetPopUp->menu()->itemWithTitle(v);
                   if (!item)
                       return false;
                   selectPreset(static_cast<int>(item->tag()));
                   return true;
               });
}

void QVProjectPropertiesCtlr::addSizeRow(const NibLayout& layout, NibSection& general)
{
    auto row = general.addRow(QVLocalizedUTF8("Project Properties Width"));
    // Two equal scrubbers with a gap of 8 share the width of one field: a controlWidth of 216
    // gives 104 each, from 61 to 165 and from 173 to 277, where a single field would end too.
    const double half = (layout.controlWidth - 8) / 2;
    _pWidthScrubber = layout.scrubber(row, kControlX, half, numberFormatter(0, 1, 65536));
    _pHeightScrubber = layout.scrubber(row, kControlX + half + 8, half, numberFormatter(0, 1, 65536));
    for (WGScrubber* s : {_pWidthScrubber.get(), _pHeightScrubber.get()}) {
        s->setMinValue(1);
        s->setMaxValue(65536);
        // Records undo once when a drag starts. The actions below run for the values that follow
        // and record none, so a whole drag is undone in one step.
        s->setBeginAction([this](WGScrubber& sender) { startSegmentedScrubberAction(&sender); });
    }
    _pWidthScrubber->setAction([this](WGScrubber& s) { setProjectWidth(static_cast<int>(std::lround(s.doubleValue()))); });
    _pHeightScrubber->setAction([this](WGScrubber& s) { setProjectHeight(static_cast<int>(std::lround(s.doubleValue()))); });
    addControl("Width", row, [this] { return number(_pScene->getSettings().width, 0); },
               [this](const std::string& v) {
                   long long n = 0;
                   // Out-of-range text is refused and not clamped: "0" and "70000" both answer
                   // false and leave the width alone.
                   if (!parseInt(v, n) || n < 1 || n > 65536)
                       return false;
                   // Text entry has no drag, so the undo step that a drag would have opened is
                   // taken here, before the value changes.
                   startSegmentedScrubberAction(_pWidthScrubber.get());
                   setProjectWidth(static_cast<int>(n));
                   return true;
               });
    addControl("Height", row, [this] { return number(_pScene->getSettings().height, 0); },
               [this](const std::string& v) {
                   long long n = 0;
                   if (!parseInt(v, n) || n < 1 || n > 65536)
                       return false;
                   // Passing the height scrubber is what gives the undo step its name; the value
                   // itself goes through the setter below.
                   startSegmentedScrubberAction(_pHeightScrubber.get());
                   setProjectHeight(static_cast<int>(n));
                   return true;
               });
}

void QVProjectPropertiesCtlr::addPixelAspectRatioRow(const NibLayout& layout, NibSection& general)
{
    auto row = general.addRow(QVLocalizedUTF8("Project Properties Pixel Aspect Ratio"));
    // A narrow pop-up from x 61 to 96, with the scrubber after it from 101 to the common right end
    // of the fields.
    _pPixelARPopUp = std::make_shared<WGPopUpButton>(ui::Rect(kControlX, 2, 35, kRowHeight - 4));
    _pPixelARPopUp->setMenu(std::make_shared<ui::Menu>());
    row->addSubview(_pPixelARPopUp);
    const QVPixelAspectRatios& ratios = QVPixelAspectRatios::sharedInstance();
    for (int i = 0; i < ratios.numRatios(); ++i)
        _pPixelARPopUp->addMenuItem(std::make_shared<ui::MenuItem>(ratios.nameForIndex(i).toUTF8(), ""));
    // The separator takes index numRatios() and the custom item the one after it;
    // setUIPixelAspectRatio counts on exactly this layout.
    _pPixelARPopUp->addMenuItem(ui::MenuItem::separator());
    _pPixelARPopUp->addMenuItem(std::make_shared<ui::MenuItem>(QVLocalizedUTF8("Pixel Aspect Ratio Custom"), ""));
    _pPixelARPopUp->setAction([this](WGPopUpButton& p) { setPixelARFromPopUp(p.indexOfSelectedItem()); });
    _pPixelARScrubber = std::make_shared<WGScrubber>(ui::Rect(kControlX + 40, 4, layout.controlWidth - 40, 14));
    _pPixelARScrubber->setFormatter(numberFormatter(2, 0.1, 5));
    row->addSubview(_pPixelARScrubber);
    _pPixelARScrubber->setMinValue(0.1);
    _pPixelARScrubber->setMaxValue(5);
    _pPixelARScrubber->setSensitivities(0.1, 0.1, 0.01);
    _pPixelARScrubber->setBeginAction([this](WGScrubber& s) { startSegmentedScrubberAction(&s); });
    // Unlike the size scrubbers, the value is passed on unrounded.
    _pPixelARScrubber->setAction([this](WGScrubber& s) { setPixelARFromTF(s.doubleValue()); });
    addControl("Pixel Aspect Ratio", row, [this] { return number(_pScene->getSettings().pixelAspectRatio, 2); },
               [this](const std::string& v) {
                   double r = 0;
                   // Only the form is checked here; setPixelARFromTF applies the range.
                   if (!parseDouble(v, r))
                       return false;
                   startSegmentedScrubberAction(_pPixelARScrubber.get());
                   setPixelARFromTF(r);
                   return true;
               });
}

void QVProjectPropertiesCtlr::addFieldOrderRow(const NibLayout& layout, NibSection& general)
{
    auto row = general.addRow(QVLocalizedUTF8("Project Properties Field Order"));
    _pFieldDominancePopUp = layout.popUp(row);
    // The position of an item is the stored mode, so reordering these keys would change what a
    // saved mode shows.
    for (const char* key : {"Field Order None", "Field Order Upper First", "Field Order Lower First"})
        _pFieldDominancePopUp->addMenuItem(std::make_shared<ui::MenuItem>(QVLocalizedUTF8(key), ""));
    _pFieldDominancePopUp->setAction([this](WGPopUpButton& p) { setFieldDominance(p.indexOfSelectedItem()); });
    addControl("Field Order", row, [this] { return number(_pScene->getSettings().fieldRenderingMode, 0); },
               [this](const std::string& v) {
                   long long n = 0;
                   if (!parseInt(v, n) || n < 0 || n > 2)
                       return false;
                   setFieldDominance(static_cast<int>(n));
                   return true;
               });
}

void QVProjectPropertiesCtlr::addFrameRateRow(const NibLayout& layout, NibSection& general)
{
    auto row = general.addRow(QVLocalizedUTF8("Project Properties Frame Rate"));
    // The rate is shown, not edited here: the combo box of the nib is emptied
    // and hidden, the field shown; both read through one formatter.
    auto rate = std::make_shared<QVNumberFormatter>();
    rate->setFormat("#.00;0.00;0.00");
    // The separator has to be among the valid characters, or the formatter could not take a rate
    // with decimals in the current locale.
    rate->setValidCharacters(std::string("0123456789") + decimalSeparator());
    rate->setMinimum(1.0);
    rate->setMaximum(150.0);
    auto rateField = std::make_shared<QVNumberFieldFormatter>(rate);
    _pFrameRateCombo = std::make_shared<WGComboBox>(ui::Rect(kControlX, 2, layout.controlWidth, kRowHeight - 4));
    _pFrameRateCombo->setFormatter(rateField);
    _pFrameRateCombo->removeAllItems();
    _pFrameRateCombo->setHidden(true);
    row->addSubview(_pFrameRateCombo);
    _pFrameRateTF = layout.field(row, rateField);
    _pFrameRateTF->setEditable(false);
    // No setter, so setRowValue answers false for this label.
    addControl("Frame Rate", row, [this] { return number(_pScene->getSettings().getDisplayFrameRate(), 2); }, nullptr);
}

void QVProjectPropertiesCtlr::addDurationRow(const NibLayout& layout, NibSection& general)
{
    auto row = general.addRow(QVLocalizedUTF8("Project Properties Duration"));
    _pDurationTF = std::make_shared<WGTextField>(ui::Rect(kControlX, 2, layout.controlWidth - 40, kRowHeight - 4));
    // Kept as a member because update() and setDurationFormat() switch its display mode later,
    // while the field goes on using the same formatter.
    _pDurationFormatter = std::make_shared<QVTimecodeFormatter>();
    _pDurationFormatter->setIsDuration(true);
    _pDurationFormatter->setMinimum(1.0);
    _pDurationFormatter->setUseStrictInterpretation(true);
    _pDurationFormatter->setCanDoMath(false);
    _pDurationFormatter->setOverrideMode(1);
    _pDurationTF->setFormatter(std::make_shared<QVTimecodeFieldFormatter>(_pDurationFormatter));
    // The field's value is a number of frames, whichever format it is shown in.
    _pDurationTF->setAction([this](WGTextField& f) { setProjectDuration(std::llround(f.doubleValue())); });
    row->addSubview(_pDurationTF);
    _pDurationFormatPopUp =
        std::make_shared<WGPopUpButton>(ui::Rect(kControlX + layout.popUpWidth - 36, 2, 36, kRowHeight - 4));
    _pDurationFormatPopUp->setMenu(std::make_shared<ui::Menu>());
    // Item order is tied to the display modes: items 0, 1 and 2 stand for modes 1, 2 and 3 in
    // setDurationFormat() and update().
    for (const char* key : {"Duration Format Frames", "Duration Format Timecode", "Duration Format Seconds"})
        _pDurationFormatPopUp->addMenuItem(std::make_shared<ui::MenuItem>(QVLocalizedUTF8(key), ""));
    _pDurationFormatPopUp->setAction([this](WGPopUpButton& p) { setDurationFormat(p.indexOfSelectedItem()); });
    row->addSubview(_pDurationFormatPopUp);
    addControl("Duration", row, [this] {
        const QVSceneSettings& s = _pScene->getSettings();
        const CMTime frame = s.getFrameDuration();
        // Length over frame length: 10 seconds at 1/25 second per frame is 250. The rounding below
        // takes off the small error that the division leaves at rates such as 30000/1001.
        const double frames = CMTimeGetSeconds(_pScene->getTimeRange().duration) / CMTimeGetSeconds(frame);
        return number(std::round(frames), 0);
    }, [this](const std::string& v) {
        long long n = 0;
        if (!parseInt(v, n))
            return false;
        setProjectDuration(n);
        return true;
    });
}

void QVProjectPropertiesCtlr::addHostDurationRow(const NibLayout& layout, NibSection& general)
{
    auto row = general.addRow(QVLocalizedUTF8("Project Properties Override Host Duration"));
    // No control is registered for this row, so it is missing from rows() and cannot be set by
    // label.
    _pOverrideRLDurCheck = layout.check(row);
    _pOverrideRLDurCheck->setAction([this](WGButton& b) { setShouldOverrideRLDuration(b.state() != 0); });
}

void QVProjectPropertiesCtlr::addStartTimeRow(const NibLayout& layout, NibSection& general)
{
    auto row = general.addRow(QVLocalizedUTF8("Project Properties Start Time"));
    auto start = std::make_shared<QVTimecodeFormatter>();
    start->setOverrideMode(2);
    // The field edits the scene's start itself, so its formatter is told not to use the scene's
    // start timecode.
    start->setUseSceneStartTimecode(false);
    start->setUseStrictInterpretation(true);
    start->setCanDoMath(false);
    _pStartTimeTF = layout.field(row, std::make_shared<QVTimecodeFieldFormatter>(start));
    _pStartTimeTF->setAction([this](WGTextField& f) { setStartTime(static_cast<int>(std::llround(f.doubleValue()))); });
    addControl("Start Time", row, [this] { return number(_pScene->getSettings().startTimecode, 0); },
               [this](const std::string& v) {
                   long long n = 0;
                   // The upper limit is the largest 32-bit int, because the setter takes an int; a
                   // larger number would not survive the cast.
                   if (!parseInt(v, n) || n < 0 || n > 0x7fffffff)
                       return false;
                   setStartTime(static_cast<int>(n));
                   return true;
               });
}

void QVProjectPropertiesCtlr::addColorProcessingRow(const NibLayout& layout, NibSection& general)
{
    auto row = general.addRow(QVLocalizedUTF8("Project Properties Color Processing"));
    _pGamutPopUp = layout.popUp(row);
    const std::pair<const char*, int> gamuts[] = {{"Project Settings Gamut Standard", kKWWorkingGamutLinearRec709},
                                                  {"Project Settings Gamut Wide", kKWWorkingGamutLinearRec2020},
                                                  {"Project Settings Gamut Wide HDR", kKWWorkingGamutLinearRec2020Extended}};
    // Each item carries its gamut constant as a tag, so the pop-up is read and set by tag and does
    // not depend on the items' order.
    for (const auto& [key, tag] : gamuts) {
        auto item = std::make_shared<ui::MenuItem>(QVLocalizedUTF8(key), "");
        item->setTag(tag);
        _pGamutPopUp->addMenuItem(item);
    }
    _pGamutPopUp->setAction([this](WGPopUpButton& p) {
        // The choice may still be declined in a confirmation sheet; the pop-up is then set back to
        // the last gamut in effect.
        if (ui::MenuItem* item = p.itemAtIndex(p.indexOfSelectedItem()))
            setWorkingGamut(static_cast<int>(item->tag()));
    });
    addControl("Color Processing", row, [this] { return number(_pScene->getWorkingGamut(), 0); },
               [this](const std::string& v) {
                   long long n = 0;
                   if (!parseInt(v, n) || n < 0 || n > 2)
                       return false;
                   setWorkingGamut(static_cast<int>(n));
                   return true;
               });
}

void QVProjectPropertiesCtlr::addBackgroundColorRow(NibSection& general)
{
    auto row = general.addRow(QVLocalizedUTF8("Project Properties Background Color"));
    _pBackgroundColorWell = std::make_shared<QVColorWell>(ui::Rect(kControlX, 2, 55, kRowHeight - 4));
    _pBackgroundColorWell->setShowsAlpha(false);
    _pBackgroundColorWell->setAction([this](WGColorWell& w) {
        // While the colour is being tracked the last argument is true, which stops
        // setBackgroundColor from recording undo for every colour on the way.
        setBackgroundColor(w.color().red, w.color().green, w.color().blue, w.isTracking());
    });
    // A drag in the colour panel is one undo step: the settings are kept
    // for undo at its first colour only, as for a slider's drag.
    _pBackgroundColorWell->setTrackingActions(
        [this](WGColorWell&) {
            // Rendering is stopped and the settings recorded before the first colour of the drag
            // reaches the scene.
            abortAndWait(true);
            registerSnapshot("Undo Change Project Background Color");
        },
        [this](WGColorWell&) { postFlags(0x1000); });
    row->addSubview(_pBackgroundColorWell);
    addControl("Background Color", row, [this] {
        const KWColor& c = _pScene->getSettings().backgroundColor;
        // Three decimals per channel, as in "0.000, 0.500, 1.000", a form the setter below reads
        // back.
        return number(c.getRed(), 3) + ", " + number(c.getGreen(), 3) + ", " + number(c.getBlue(), 3);
    }, [this](const std::string& v) {
        double r = 0, g = 0, b = 0;
        char extra = 0;
        // The extra %c is there to catch what follows the third number: "0.1, 0.2, 0.3x" converts
        // four items and is refused, while trailing spaces are passed over.
        if (std::sscanf(v.c_str(), "%lf , %lf , %lf %c", &r, &g, &b, &extra) != 3)
            return false;
        // Written as a negated range test, so that a NaN, which fails both comparisons, is refused
        // too.
        for (double c : {r, g, b})
            if (!(c >= 0 && c <= 1))
                return false;
        setBackgroundColor(r, g, b);
        return true;
    });
}

void QVProjectPropertiesCtlr::addBackgroundRows(const NibLayout& layout, NibSection& general)
{
    auto row = general.addRow(QVLocalizedUTF8("Project Properties Background"));
    _pRenderBackgroundPopUp = layout.popUp(row);
    for (const char* key : {"Project Settings BG Transparent", "Project Settings BG Solid", "Project Settings BG Environment"})
        _pRenderBackgroundPopUp->addMenuItem(std::make_shared<ui::MenuItem>(QVLocalizedUTF8(key), ""));
    _pRenderBackgroundPopUp->setAction([this](WGPopUpButton& p) { setBackgroundRenderingMode(p.indexOfSelectedItem()); });
    // A second row without a caption holds the explanation of the chosen mode;
    // updateRenderBackgroundControls fills it.
    auto descRow = general.addRow("");
    _pRenderBackgroundDescTF = layout.field(descRow, nullptr);
    _pRenderBackgroundDescTF->setEditable(false);
    addControl("Background", row, [this] { return number(_pScene->getSettings().backgroundMode, 0); },
               [this](const std::string& v) {
                   long long n = 0;
                   if (!parseInt(v, n) || n < 0 || n > 2)
                       return false;
                   setBackgroundRenderingMode(static_cast<int>(n));
                   return true;
               });
}

void QVProjectPropertiesCtlr::addTemplateRows(const NibLayout& layout, NibSection& general)
{
    auto row = general.addRow(QVLocalizedUTF8("Project Properties Designed For 4K"));
    // Both rows are made for every document and hidden for compositions. Neither registers a
    // control for access by label.
    _pIsDesignedFor4kCheck = layout.check(row);
    _pIsDesignedFor4kCheck->setAction([this](WGButton& b) { setIsDesignedFor4k(b.state() != 0); });
    auto row2 = general.addRow(QVLocalizedUTF8("Project Properties Override Color Space"));
    _pOverrideRLTColorSpaceCheck = layout.check(row2);
    _pOverrideRLTColorSpaceCheck->setAction([this](WGButton& b) { setShouldOverrideRLTColorSpace(b.state() != 0); });
}

void QVProjectPropertiesCtlr::addThemeRow(const NibLayout& layout, NibSection& general)
{
    auto row = general.addRow(QVLocalizedUTF8("Project Properties Theme"));
    _pSelectThemePopUp = layout.popUp(row);
    _pSelectThemePopUp->addMenuItem(std::make_shared<ui::MenuItem>(QVLocalizedUTF8("No Theme Menu Item"), ""));
    // The separator is item 1, so the themes start at item 2. Item 0 means no theme, which
    // selectTheme relies on.
    _pSelectThemePopUp->addMenuItem(ui::MenuItem::separator());
    TMManager& themes = TMManager::sharedManager();
    // System themes are listed ahead of the user's, and null entries are passed over.
    for (auto* list : {&themes.systemThemes(), &themes.userThemes()})
        for (const auto& theme : *list)
            if (theme)
                _pSelectThemePopUp->addMenuItem(std::make_shared<ui::MenuItem>(theme->name(), ""));
    // A document without a theme, or with one that is not in the menu, shows the first item. The
    // item is selected before the action is attached.
    int selected = 0;
    QVDocument* doc = document();
    if (doc && !doc->getTheme().empty())
        if (ui::MenuItem* item = _pSelectThemePopUp->menu()->itemWithTitle(doc->getTheme().toUTF8()))
            selected = _pSelectThemePopUp->menu()->indexOfItem(item);
    _pSelectThemePopUp->selectItemAtIndex(selected);
    _pSelectThemePopUp->setAction([this](WGPopUpButton& p) { selectTheme(p.indexOfSelectedItem()); });
}

void QVProjectPropertiesCtlr::addProjectionRow(const NibLayout& layout, NibSection& general)
{
    auto row = general.addRow(QVLocalizedUTF8("Project Properties Projection"));
    _pProjectionModePopUp = layout.popUp(row);
    std::stringstream names(QVLocalizedUTF8("Project Settings Projection Modes"));
    std::string name;
    // One item per part between the bars, so "A|B|C" gives three. The position of an item is the
    // projection mode it sets, and 0 is the flat one.
    while (std::getline(names, name, '|'))
        _pProjectionModePopUp->addMenuItem(std::make_shared<ui::MenuItem>(name, ""));
    _pProjectionModePopUp->setAction([this](WGPopUpButton& p) { setProjectionMode(p.indexOfSelectedItem()); });
    addControl("360 Projection", row, [this] { return number(_pScene->getSettings().get360ProjectMode(), 0); },
               [this](const std::string& v) {
                   long long n = 0;
                   // The limit follows the number of items in the localised list. Taking at least
                   // 1 keeps mode 0 acceptable even when the list came out empty.
                   if (!parseInt(v, n) || n < 0 || n >= std::max(1, _pProjectionModePopUp->numberOfItems()))
                       return false;
                   setProjectionMode(static_cast<int>(n));
                   return true;
               });
}

std::shared_ptr<ui::View> QVProjectPropertiesCtlr::makeSharperScalingView(const NibLayout& layout)
{
    NibSection sharper(layout.rowW);
    auto row = sharper.addRow(QVLocalizedUTF8("Project Properties Sharper Scaling"));
    _pSharperScalingPopUp = layout.popUp(row);
    _pSharperScalingPopUp->addMenuItem(std::make_shared<ui::MenuItem>(QVLocalizedUTF8("Sharper Scaling No"), ""));
    _pSharperScalingPopUp->addMenuItem(std::make_shared<ui::MenuItem>(QVLocalizedUTF8("Sharper Scaling Yes"), ""));
    _pSharperScalingPopUp->setAction([this](WGPopUpButton& p) { setSharpScaling(p.indexOfSelectedItem()); });
    // Text form of a yes or no choice; its setter takes exactly "0" and "1", matching the two item
    // positions.
    addControl("Sharper Scaling", row, [this] { return _pScene->getSettings().sharpScaling ? "1" : "0"; },
               [this](const std::string& v) {
                   if (v != "0" && v != "1")
                       return false;
                   setSharpScaling(v == "1" ? 1 : 0);
                   return true;
               });
    return sharper.view;
}

std::shared_ptr<ui::View> QVProjectPropertiesCtlr::makeMotionBlurView(const NibLayout& layout)
{
    NibSection blur(layout.rowW);
    auto row = blur.addRow(QVLocalizedUTF8("Project Properties Motion Blur Samples"));
    _pMotionBlurSamplesScrubber = layout.scrubber(row, kControlX, 70, numberFormatter(0, 1, 256));
    _pMotionBlurSamplesSlider = layout.slider(row, 1, 256);
    _pMotionBlurSamplesScrubber->setBeginAction([this](WGScrubber& s) { startSegmentedScrubberAction(&s); });
    // Scrubber and slider edit the same number and differ in the last argument, which decides the
    // flags that the setter posts.
    _pMotionBlurSamplesScrubber->setAction([this](WGScrubber& s) {
        setMotionBlurSamples(static_cast<int>(std::lround(s.doubleValue())), false);
    });
    // The start of a slider drag records undo and its end posts the final notification; in between
    // only the setter runs.
    _pMotionBlurSamplesSlider->setTrackingActions([this](WGSlider& s) { startSliderAction(&s); },
                                                  [this](WGSlider& s) { endSliderAction(&s); });
    _pMotionBlurSamplesSlider->setAction([this](WGSlider& s) {
        setMotionBlurSamples(static_cast<int>(std::lround(s.doubleValue())), true);
    });
    addControl("Motion Blur Samples", row, [this] { return number(_pScene->getSettings().motionBlurSamples, 0); },
               [this](const std::string& v) {
                   long long n = 0;
                   if (!parseInt(v, n) || n < 1 || n > 256)
                       return false;
                   startSegmentedScrubberAction(_pMotionBlurSamplesScrubber.get());
                   setMotionBlurSamples(static_cast<int>(n), false);
                   return true;
               });
    auto row2 = blur.addRow(QVLocalizedUTF8("Project Properties Motion Blur Duration"));
    // Shown in degrees although the scene stores turns: 180 degrees is kept as 0.5.
    _pMotionBlurDurationScrubber = layout.scrubber(row2, kControlX, 70, numberFormatter(0, 1, 1800, "\u00B0"));
    _pMotionBlurDurationSlider = layout.slider(row2, 0, 1800);
    _pMotionBlurDurationScrubber->setBeginAction([this](WGScrubber& s) { startSegmentedScrubberAction(&s); });
    _pMotionBlurDurationScrubber->setAction([this](WGScrubber& s) { setMotionBlurDuration(s.doubleValue(), false); });
    _pMotionBlurDurationSlider->setTrackingActions([this](WGSlider& s) { startSliderAction(&s); },
                                                   [this](WGSlider& s) { endSliderAction(&s); });
    _pMotionBlurDurationSlider->setAction([this](WGSlider& s) { setMotionBlurDuration(s.doubleValue(), true); });
    // Converts turns to degrees for the text, so a stored 0.5 reads "180"; the setter takes
    // degrees as well and divides again.
    addControl("Motion Blur Duration", row2, [this] { return number(_pScene->getSettings().motionBlurDuration * 360, 0); },
               [this](const std::string& v) {
                   double d = 0;
                   if (!parseDouble(v, d) || d < 0 || d > 1800)
                       return false;
                   startSegmentedScrubberAction(_pMotionBlurDurationScrubber.get());
                   setMotionBlurDuration(d, false);
                   return true;
               });
    return blur.view;
}

std::shared_ptr<ui::View> QVProjectPropertiesCtlr::makeReflectionView(const NibLayout& layout)
{
    NibSection reflections(layout.rowW);
    auto row = reflections.addRow(QVLocalizedUTF8("Project Properties Reflection Recursion Limit"));
    _pReflectionRecursionLimitScrubber = layout.scrubber(row, kControlX, 70, numberFormatter(0, 1, 8));
    _pReflectionRecursionLimitSlider = layout.slider(row, 0, 8);
    _pReflectionRecursionLimitScrubber->setBeginAction([this](WGScrubber& s) { startSegmentedScrubberAction(&s); });
    _pReflectionRecursionLimitScrubber->setAction([this](WGScrubber& s) {
        setReflectionRecursionLimit(static_cast<int>(std::lround(s.doubleValue())), false);
    });
    _pReflectionRecursionLimitSlider->setTrackingActions([this](WGSlider& s) { startSliderAction(&s); },
                                                         [this](WGSlider& s) { endSliderAction(&s); });
    _pReflectionRecursionLimitSlider->setAction([this](WGSlider& s) {
        setReflectionRecursionLimit(static_cast<int>(std::lround(s.doubleValue())), true);
    });
    addControl("Reflection Recursion Limit", row,
               [this] { return number(_pScene->getSettings().reflectionRecursionLimit, 0); },
               [this](const std::string& v) {
                   long long n = 0;
                   // The check is far wider than the setting, and the setter clamps what passes:
                   // "20" is stored as 8 and "-5" as 0.
                   if (!parseInt(v, n) || n < -1000000 || n > 1000000)
                       return false;
                   startSegmentedScrubberAction(_pReflectionRecursionLimitScrubber.get());
                   setReflectionRecursionLimit(static_cast<int>(n), false);
                   return true;
               });
    return reflections.view;
}

std::shared_ptr<ui::View> QVProjectPropertiesCtlr::makeDescriptionView(const NibLayout& layout)
{
    NibSection description(layout.rowW);
    auto row = description.addRow(QVLocalizedUTF8("Project Properties Description"));
    _pProjectDescTF = layout.field(row, nullptr);
    // The text goes to the document and not to the scene's settings, so without a document the
    // getter answers an empty text.
    _pProjectDescTF->setAction([this](WGTextField& f) { textDidChange(f.stringValue()); });
    addControl("Description", row, [this] {
        QVDocument* d = document();
        return d ? d->getDescription().toUTF8() : std::string();
    }, [this](const std::string& v) {
        textDidChange(v);
        return true;
    });
    return description.view;
}

// --- Showing the model --------------------------------------------------------------------------

void QVProjectPropertiesCtlr::update()
{
    QVAutoPropertiesTabController::update();
    // The base class may refresh before the controls exist; the outlets below are used without
    // tests, so this has to stop such a call.
    if (!_pScene || !_built)
        return;
    const QVSceneSettings& s = _pScene->getSettings();
    _pWidthScrubber->setObjectValue(s.width);
    _pHeightScrubber->setObjectValue(s.height);
    _pFieldDominancePopUp->selectItemAtIndex(static_cast<int>(s.fieldRenderingMode));
    // Rounded to two decimals, so 24000/1001 shows as 23.98. updatePresetPopUp reads the rate back
    // from this field and so compares the rounded number with the presets.
    _pFrameRateTF->setDoubleValue(std::round(s.getDisplayFrameRate() * 100) / 100);
    const unsigned mode = QVPreferenceManager::Instance() ? QVPreferenceManager::Instance()->getTimeDisplayMode() : 1;
    // Modes 2 and 3 select items 1 and 2, and every other mode falls back to frames. The formatter
    // is switched below, before the duration is set, so that the number is shown in that mode.
    _pDurationFormatPopUp->selectItemAtIndex(mode == 2 ? 1 : mode == 3 ? 2 : 0);
    if (_pDurationFormatter)
        _pDurationFormatter->setOverrideMode(mode == 2 || mode == 3 ? mode : 1);
    // Frames again, as in the duration row's getter: a range of 4 seconds at 1/25 second per frame
    // shows 100.
    const double frames = CMTimeGetSeconds(_pScene->getTimeRange().duration) / CMTimeGetSeconds(s.getFrameDuration());
    _pDurationTF->setDoubleValue(std::round(frames));
    if (_pOverrideRLDurCheck)
        _pOverrideRLDurCheck->setState(s.overrideHostDuration ? 1 : 0);
    _pStartTimeTF->setDoubleValue(s.startTimecode);
    const int gamut = _pScene->getWorkingGamut();
    if (ui::MenuItem* item = _pGamutPopUp->menu()->itemWithTag(gamut))
        _pGamutPopUp->selectItemAtIndex(_pGamutPopUp->menu()->indexOfItem(item));
    // Remembered as the gamut in effect, to return to when a later change is declined.
    _lastSelectedGamut = gamut;
    const KWColor& bg = s.backgroundColor;
    // The well is told its colour space before it receives components, and the colour is converted
    // to the space that belongs to the same gamut. A stored colour in another space would
    // otherwise be shown with the wrong numbers.
    _pBackgroundColorWell->setColorSpaceID(KWGetUIColorSpaceID(gamut));
    float r = 0, g = 0, b = 0;
    bg.getRGB(KWGetUIColorSpace(gamut), r, g, b);
    _pBackgroundColorWell->setColor(ui::Color{r, g, b, 1});
    _pRenderBackgroundPopUp->selectItemAtIndex(s.backgroundMode);
    updateRenderBackgroundControls(s.backgroundMode);
    if (QVDocument* d = document()) {
        if (_pIsDesignedFor4kCheck)
            _pIsDesignedFor4kCheck->setState(d->getIsTemplateDesignedFor4k() ? 1 : 0);
        if (_pOverrideRLTColorSpaceCheck)
            _pOverrideRLTColorSpaceCheck->setState(d->getOverrideRLTColorSpace() ? 1 : 0);
        _pProjectDescTF->setStringValue(d->getDescription().toUTF8());
        const int preset = QVProjectPresetManager::sharedInstance().presetIndexForDocument(*d);
        // The manager's index is looked up as a tag. When the document matches no preset, or its
        // item is missing, the last item is shown, which is the custom one.
        ui::MenuItem* item = preset < 0 ? nullptr : _pSelectPresetPopUp->menu()->itemWithTag(preset);
        _pSelectPresetPopUp->selectItemAtIndex(item ? _pSelectPresetPopUp->menu()->indexOfItem(item)
                                                    : _pSelectPresetPopUp->numberOfItems() - 1);
    }
    setUIPixelAspectRatio(s.pixelAspectRatio);
    _pMotionBlurSamplesSlider->setDoubleValue(s.motionBlurSamples);
    _pMotionBlurSamplesScrubber->setObjectValue(s.motionBlurSamples);
    // The same conversion from turns to degrees for both controls, so they cannot disagree.
    _pMotionBlurDurationSlider->setDoubleValue(s.motionBlurDuration * 360);
    _pMotionBlurDurationScrubber->setObjectValue(s.motionBlurDuration * 360);
    _pReflectionRecursionLimitSlider->setDoubleValue(s.reflectionRecursionLimit);
    _pReflectionRecursionLimitScrubber->setObjectValue(s.reflectionRecursionLimit);
    _pSharperScalingPopUp->selectItemAtIndex(s.sharpScaling ? 1 : 0);
    _pProjectionModePopUp->selectItemAtIndex(static_cast<int>(s.get360ProjectMode()));
    // Comes last, when the model's projection is shown, to enable or disable the controls that a
    // 360 project fixes.
    update360ProjectModeRelatedUI();
}

void QVProjectPropertiesCtlr::notify(std::uint32_t flags)
{
    QVAutoPropertiesTabController::notify(flags);
    // One of these bits is enough: 0x1010 refreshes, while 4 alone, which the setters post during
    // a slider drag, does not.
    if (flags & (0x8 | 0x10 | 0x1000))
        update();
}

// --- Undo at drag starts -----------------------------------------------------------------------

void QVProjectPropertiesCtlr::startSegmentedScrubberAction(WGScrubber* sender)
{
    // The hook may be unset, so it is tested before it is called. Scrubbers that begin an action
    // while an inspector is being rebuilt record no undo step.
    if (QVYtViewCtlrDelegate::inspectorHooks().isAnyInspectorRebuilding &&
        QVYtViewCtlrDelegate::inspectorHooks().isAnyInspectorRebuilding())
        return;
    // An unknown sender keeps the empty key and still gets a snapshot, only without a name.
    const char* key = "";
    if (sender == _pWidthScrubber.get())
        key = "Undo Change Project Width";
    else if (sender == _pHeightScrubber.get())
        key = "Undo Change Project Height";
    else if (sender == _pPixelARScrubber.get())
        key = "Undo Change Project PAR";
    else if (sender == _pMotionBlurSamplesScrubber.get())
        key = "Undo Change Motion Blur Samples";
    else if (sender == _pMotionBlurDurationScrubber.get())
        key = "Undo Change Motion Blur Duration";
    else if (sender == _pReflectionRecursionLimitScrubber.get())
        key = "Undo Change Reflection Recursion Limit";
    registerSnapshot(key);
}

void QVProjectPropertiesCtlr::startSliderAction(WGSlider* sender)
{
    // A slider's drag stops rendering first and then records the settings as they were before the
    // first change. A sender that is none of the three records nothing.
    abortAndWait(true);
    if (sender == _pMotionBlurSamplesSlider.get())
        registerSnapshot("Undo Change Motion Blur Samples");
    else if (sender == _pMotionBlurDurationSlider.get())
        registerSnapshot("Undo Change Motion Blur Duration");
    else if (sender == _pReflectionRecursionLimitSlider.get())
        registerSnapshot("Undo Change Reflection Recursion Limit");
}

void QVProjectPropertiesCtlr::endSliderAction(WGSlider* sender)
{
    // While dragging the setters post 4; this closes the drag with the same flag 8 that an edit
    // through the scrubber posts.
    if (sender == _pMotionBlurSamplesSlider.get() || sender == _pMotionBlurDurationSlider.get() ||
        sender == _pReflectionRecursionLimitSlider.get())
        postFlags(8);
}

// --- Helpers ------------------------------------------------------------------------------------

void QVProjectPropertiesCtlr::abortAndWait(bool includeRunning)
{
    // Setters call this before they write to the scene, so that the render manager is told to stop
    // before the values change under it.
    if (_pScene && _pScene->getRenderManager())
        _pScene->getRenderManager()->abort(includeRunning);
}

void QVProjectPropertiesCtlr::postFlags(std::uint32_t flags)
{
    // Without a document the edit still reaches the scene, and the notification is left out.
    if (QVDocument* d = document())
        d->postNotification(flags);
}

void QVProjectPropertiesCtlr::resetROI()
{
    // Used after changes of frame size or pixel aspect, which alter the area the document's window
    // works with.
    if (QVDocument* d = document())
        if (QVObjCDocument* window = d->getObjCDocument())
            window->resetAnticipateROI();
}

void QVProjectPropertiesCtlr::registerSnapshot(const char* undoKey)
{
    QVDocument* d = document();
    if (!d || !_pScene)
        return;
    // The undo object is built from the scene as it stands now, so this has to run before the
    // change it is meant to undo, and the document takes over the new object. The key must not be
    // null; an empty one gives a step without a name.
    d->addToUndo(new QVSceneSettingsUndo(*_pScene), *undoKey ? QVLocalizedString(KWString(undoKey)) : KWString());
}

// --- Edits ------------------------------------------------------------------------------------------

void QVProjectPropertiesCtlr::setProjectWidth(int width)
{
    if (!_pScene)
        return;
    // Records no undo itself: the scrubber's begin action or the row's text setter has done so
    // already. A new caller has to do the same.
    abortAndWait(true);
    // Clamped for callers that bring no check of their own: 0 becomes 1 and 70000 becomes 65536.
    _pScene->getSettings().width = std::clamp(width, 1, 65536);
    resetROI();
    postFlags(0x10);
    // Runs after the write, since the preset match compares the scene's new size.
    updatePresetPopUp();
}

void QVProjectPropertiesCtlr::setProjectHeight(int height)
{
    if (!_pScene)
        return;
    // Same sequence as for the width: stop rendering, write, reset the region, notify, then match
    // the presets. The undo step is again the caller's.
    abortAndWait(true);
    _pScene->getSettings().height = std::clamp(height, 1, 65536);
    resetROI();
    postFlags(0x10);
    updatePresetPopUp();
}

void QVProjectPropertiesCtlr::setPixelARFromPopUp(int index)
{
    if (!_pScene)
        return;
    const QVPixelAspectRatios& ratios = QVPixelAspectRatios::sharedInstance();
    // The separator and the custom item lie at or past numRatios() and give 0, so choosing them
    // ends here with neither an undo step nor a change.
    const double ratio = index >= 0 && index < ratios.numRatios() ? ratios.ratioForIndex(index) : 0;
    if (!(ratio > 0))
        return;
    abortAndWait(true);
    // A menu choice is one complete edit, so the snapshot is taken here, unlike for the scrubber's
    // values.
    registerSnapshot("Undo Change Project PAR");
    _pPixelARScrubber->setObjectValue(ratio);
    _pScene->setPixelAspectRatio(ratio);
    resetROI();
    postFlags(0x10);
    updatePresetPopUp();
}

void QVProjectPropertiesCtlr::setPixelARFromTF(double ratio)
{
    // The negated range also refuses a NaN. Values outside 0.01 to 5 are ignored and not clamped.
    if (!_pScene || !(ratio >= 0.01 && ratio <= 5))
        return;
    abortAndWait(true);
    _pScene->setPixelAspectRatio(ratio);
    // Brings the pop-up along with the number: a ratio from the table selects its item, and any
    // other selects the custom one.
    setUIPixelAspectRatio(ratio);
    resetROI();
    postFlags(0x10);
    updatePresetPopUp();
}

void QVProjectPropertiesCtlr::setFieldDominance(int index)
{
    // A pop-up without a selection reports a negative index, which must not be cast to a mode.
    if (!_pScene || index < 0)
        return;
    abortAndWait(true);
    registerSnapshot("Undo Change Project Field Dominance");
    _pScene->getSettings().setFieldRenderingMode(static_cast<QVFieldRenderingMode>(index));
    postFlags(0x10);
    // The match takes the field order from the pop-up's selected item, so the pop-up has to show
    // the new choice by now.
    updatePresetPopUp();
}

void QVProjectPropertiesCtlr::setProjectDuration(long long n)
{
    if (!_pScene || n < 0)
        return;
    QVDocument* d = document();
    abortAndWait(true);
    // Trimming can alter the play range along with the project range, so this step covers both and
    // is taken before either changes.
    if (d)
        d->addToUndo(new QVSceneRangeUndo(*_pScene, QVSceneRangeUndo::kProjectAndPlayRange),
                     QVLocalizedString("Undo Change Project Duration"));
    // The cap comes before the cast to 32 bits further down, and the field is corrected to show
    // the length that is really used.
    if (n > static_cast<long long>(QVSceneSettings::kMaximumSceneDuration)) {
        n = QVSceneSettings::kMaximumSceneDuration;
        _pDurationTF->setDoubleValue(static_cast<double>(n));
    }
    const CMTime frame = _pScene->getSettings().getFrameDuration();
    KWTimeRange range = _pScene->getTimeRange();
    range.duration = CMTimeMultiply(frame, static_cast<int32_t>(n));
    _pScene->setTimeRange(range);
    // The last frame starts one frame before the end: a range of 100 frames from 0 has its last at
    // 99. Comparing last frames avoids taking a range that ends exactly at the project's end for
    // one that runs over.
    const CMTime projectLast = range.getLast(frame);
    KWTimeRange play = _pScene->getPlayRange();
    const CMTime playLast = play.getLast(frame);
    bool trimmed = false;
    if (CMTimeCompare(playLast, projectLast) > 0) {
        if (CMTimeCompare(play.start, projectLast) > 0) {
            // The play range begins after the new end: keeping its start
            // would leave it a negative duration. It becomes the whole
            // project range.
            play = range;
        } else {
            // Keeps the start and ends on the project's last frame. With the play range starting
            // at 10 and the last frame at 99, that is 99 - 10 + 1 = 90 frames; the added frame
            // counts the last one in.
            play.duration = CMTimeAdd(CMTimeSubtract(projectLast, play.start), frame);
        }
        trimmed = true;
    } else if (CMTimeCompare(range.start, play.start) > 0) {
        // The play range begins before the project does. If its last frame is still inside, it is
        // cut at the front: frames 0 to 49 in a project that starts at 20 become 30 frames from
        // 20.
        if (CMTimeCompare(playLast, range.start) < 0)
            play = range; // it ends before the project begins
        else
            play = KWTimeRange(range.start, CMTimeAdd(CMTimeSubtract(playLast, range.start), frame));
        trimmed = true;
    }
    if (trimmed) {
        // Written and announced only when it had to change; an untouched play range sends no flags
        // of its own.
        _pScene->setPlayRange(play);
        postFlags(3);
    }
    postFlags(0x1000);
}

void QVProjectPropertiesCtlr::setDurationFormat(int index)
{
    // A duration being typed is taken before the field changes its form.
    if (_pDurationTF)
        if (ui::Window* w = _pDurationTF->window())
            if (w->firstResponder() == _pDurationTF.get())
                w->makeFirstResponder(nullptr);
    // Item 1 is mode 2, item 2 is mode 3, and everything else, a missing selection included, is
    // mode 1.
    const unsigned mode = index == 1 ? 2 : index == 2 ? 3 : 1;
    if (_pDurationFormatter)
        _pDurationFormatter->setOverrideMode(mode);
    // Setting the field to its own value makes it format the same number of frames again in the
    // new mode.
    if (_pDurationTF)
        _pDurationTF->setDoubleValue(_pDurationTF->doubleValue());
    // Stored as a preference too, because update() takes the mode from there and would otherwise
    // switch the field back.
    if (QVPreferenceManager* prefs = QVPreferenceManager::Instance())
        prefs->setTimeDisplayMode(mode);
}

void QVProjectPropertiesCtlr::setShouldOverrideRLDuration(bool on)
{
    if (!_pScene)
        return;
    // The snapshot is taken while the setting still has its old value.
    registerSnapshot("Undo Change Override Reelton Duration");
    _pScene->getSettings().overrideHostDuration = on;
}

void QVProjectPropertiesCtlr::setStartTime(int frames)
{
    // Negative frames are refused here, since the setting is unsigned and -1 would turn into
    // 4294967295.
    if (!_pScene || frames < 0)
        return;
    abortAndWait(true);
    registerSnapshot("Undo Change Project Start Time");
    _pScene->getSettings().startTimecode = static_cast<std::uint32_t>(frames);
    postFlags(0x1000);
}

void QVProjectPropertiesCtlr::setProjectionMode(int i)
{
    if (!_pScene)
        return;
    abortAndWait(true);
    registerSnapshot("Undo Change Project Projection Mode");
    if (i >= 0) {
        // The scene is told only after the mode is in its settings.
        _pScene->getSettings().set360ProjectMode(static_cast<QV360ProjectMode>(i));
        _pScene->didSet360ProjectMode();
        // A 360 project is fixed to square pixels and no field order, and the user cannot alter
        // either while their controls are disabled. The controls are set together with the scene
        // because the preset match below reads the field order from its pop-up.
        if (_pScene->getSettings().is360Project()) {
            _pScene->setPixelAspectRatio(1);
            setUIPixelAspectRatio(1);
            _pScene->getSettings().setFieldRenderingMode(0);
            _pFieldDominancePopUp->selectItemAtIndex(0);
        } else {
            rt::NotificationCenter::defaultCenter().post("QVGLViewer::ProjectionModeToNormal", nullptr);
        }
    }
    QVMsgTracerLogUIUsage("Projection Type Pop Up", std::to_string(i).c_str(), "");
    // The enabled state comes before the preset match, and both follow the scene, whose mode has
    // been written by now.
    update360ProjectModeRelatedUI();
    updatePresetPopUp();
}

void QVProjectPropertiesCtlr::update360ProjectModeRelatedUI()
{
    // Without a scene the controls count as flat and stay enabled. The outlets are tested one by
    // one, so this may run on a panel that is not built.
    const bool normal = !_pScene || !_pScene->getSettings().is360Project();
    if (_pPixelARPopUp)
        _pPixelARPopUp->cell().setEnabled(normal);
    if (_pPixelARScrubber)
        _pPixelARScrubber->setEnabled(normal);
    if (_pFieldDominancePopUp)
        _pFieldDominancePopUp->cell().setEnabled(normal);
}

void QVProjectPropertiesCtlr::setBackgroundColor(double red, double green, double blue, bool continuing)
{
    if (!_pScene)
        return;
    abortAndWait(true);
    // A continued drag relies on the snapshot taken when tracking began; recording again here
    // would split the drag into many undo steps.
    if (!continuing)
        registerSnapshot("Undo Change Project Background Color");
    // The components are read in the interface colour space of the current gamut, the same one
    // update() converts to for display. Alpha is fixed at 1.
    _pScene->getSettings().setBGColor(KWColor(static_cast<float>(red), static_cast<float>(green),
                                              static_cast<float>(blue), 1.0f,
                                              KWGetUIColorSpace(_pScene->getWorkingGamut())));
    postFlags(0x1000);
}

bool QVProjectPropertiesCtlr::colorIsGrayscale(double r, double g, double b)
{
    // All three pairs are needed: 0.5000, 0.5008 and 0.5016 differ by 0.0008 from neighbour to
    // neighbour but by 0.0016 from first to last, and so are not grey.
    return std::abs(r - g) < 0.001 && std::abs(g - b) < 0.001 && std::abs(r - b) < 0.001;
}

void QVProjectPropertiesCtlr::setWorkingGamut(int gamut)
{
    if (!_pScene)
        return;
    abortAndWait(true);
    // Choosing the gamut already in use ends without a question or an undo step.
    if (gamut == _pScene->getWorkingGamut())
        return;
    const KWColor& bg = _pScene->getSettings().backgroundColor;
    // A grey background in a scene with only empty groups has no colours that the change could
    // shift, so it goes ahead at once. Otherwise the user is asked first.
    if (colorIsGrayscale(bg.getRed(), bg.getGreen(), bg.getBlue()) && _pScene->hasOnlyEmptyGroups())
        finishSetWorkingGamut(gamut);
    else
        showGamutChangeAlert(gamut);
}

void QVProjectPropertiesCtlr::showGamutChangeAlert(int gamut)
{
    rt::Alert alert;
    alert.style = rt::Alert::Style::warning;
    alert.message = QVLocalizedUTF8("Project Settings Change Gamut Confirmation");
    alert.buttons = {QVLocalizedUTF8("Project Settings Change Gamut OK"), QVLocalizedUTF8("Project Settings Change Gamut Cancel")};
    // The gamut is captured by value for when the answer arrives. The scene is untouched until
    // then, although the pop-up already shows the new choice.
    rt::Interaction::current().beginSheet(alert, mainView() ? mainView()->window() : nullptr, [this, gamut](int answer) {
        if (answer == rt::kAlertFirstButton) {
            finishSetWorkingGamut(gamut);
            return;
        }
        // On any other answer the pop-up returns to the gamut that is still in effect.
        if (_pGamutPopUp)
            if (ui::MenuItem* item = _pGamutPopUp->menu()->itemWithTag(_lastSelectedGamut))
                _pGamutPopUp->selectItemAtIndex(_pGamutPopUp->menu()->indexOfItem(item));
    });
}

void QVProjectPropertiesCtlr::finishSetWorkingGamut(int gamut)
{
    QVDocument* d = document();
    if (!_pScene)
        return;
    // The undo step is recorded here and not when the choice is made, so a declined change leaves
    // none behind.
    if (d)
        d->addToUndo(new QVSceneGamutUndo(*_pScene), QVLocalizedString("Undo Change Project Gamut"));
    _pScene->setWorkingGamut(gamut);
    // From now on a declined change returns to this gamut.
    _lastSelectedGamut = gamut;
    postFlags(8);
}

void QVProjectPropertiesCtlr::setBackgroundRenderingMode(int mode)
{
    if (!_pScene || mode < 0)
        return;
    abortAndWait(true);
    registerSnapshot("Undo Change Project Background Mode");
    // The explanation follows the mode at once, without waiting for a refresh from the model.
    updateRenderBackgroundControls(mode);
    _pScene->getSettings().backgroundMode = mode;
    postFlags(0x10);
}

void QVProjectPropertiesCtlr::updateRenderBackgroundControls(int mode)
{
    const char* key = mode == 0   ? "Project Settings BG Transparent Desc"
                      : mode == 1 ? "Project Settings BH Solid Desc"
                      : mode == 2 ? "Project Settings BH Environment Desc"
                                  : nullptr;
    // A mode outside 0 to 2 has no key and clears the text, so the explanation of the previous
    // mode does not linger.
    if (_pRenderBackgroundDescTF)
        _pRenderBackgroundDescTF->setStringValue(key ? QVLocalizedUTF8(key) : std::string());
}

void QVProjectPropertiesCtlr::setIsDesignedFor4k(bool on)
{
    QVDocument* d = document();
    // The flag belongs to the document, so without one there is nothing to set.
    if (!d)
        return;
    registerSnapshot("Undo Change Project Designed For 4k");
    d->setIsTemplateDesignedFor4k(on);
}

void QVProjectPropertiesCtlr::setShouldOverrideRLTColorSpace(bool on)
{
    QVDocument* d = document();
    if (!d)
        return;
    // Built from the document, where the flag is kept, and added before the flag changes so that
    // it can hold the old value.
    d->addToUndo(new QVOverrideRLTColorSpaceUndo(*d), QVLocalizedString("Undo Change Project Override RLT Color Space"));
    d->setOverrideRLTColorSpace(on);
}

void QVProjectPropertiesCtlr::setSharpScaling(int index)
{
    if (!_pScene)
        return;
    abortAndWait(true);
    registerSnapshot("Undo Change Project Sharp Scaling");
    // Item 0 is No; every other index turns it on.
    _pScene->getSettings().sharpScaling = index != 0;
    postFlags(0x10);
}

void QVProjectPropertiesCtlr::setMotionBlurSamples(int samples, bool fromSlider)
{
    if (!_pScene)
        return;
    abortAndWait(true);
    // The clamped number goes to the scene and to both controls, so 300 is stored and shown as 256
    // whichever control it came from.
    samples = std::clamp(samples, 1, 256);
    _pScene->getSettings().motionBlurSamples = static_cast<std::uint32_t>(samples);
    _pMotionBlurSamplesSlider->setDoubleValue(samples);
    _pMotionBlurSamplesScrubber->setObjectValue(samples);
    // Flag 4 marks a value in the middle of a slider's drag, for which endSliderAction posts 8 at
    // the end. Other edits are complete and post 8 at once.
    postFlags(fromSlider ? 4 : 8);
}

void QVProjectPropertiesCtlr::setMotionBlurDuration(double degrees, bool fromSlider)
{
    // An infinite or undefined number would stay in the settings and spread to both controls, so
    // it is dropped here. The range is left to the controls and to the row's text check.
    if (!_pScene || !std::isfinite(degrees))
        return;
    abortAndWait(true);
    // Stored in turns: 720 degrees becomes 2.0. The controls below are given degrees.
    _pScene->getSettings().motionBlurDuration = degrees / 360.0;
    _pMotionBlurDurationSlider->setDoubleValue(degrees);
    _pMotionBlurDurationScrubber->setObjectValue(degrees);
    postFlags(fromSlider ? 4 : 8);
}

void QVProjectPropertiesCtlr::setReflectionRecursionLimit(int limit, bool fromSlider)
{
    if (!_pScene)
        return;
    abortAndWait(true);
    // Clamped to the slider's range: 20 becomes 8 and -5 becomes 0, and both controls show the
    // result.
    limit = std::clamp(limit, 0, 8);
    _pScene->getSettings().reflectionRecursionLimit = limit;
    _pReflectionRecursionLimitSlider->setDoubleValue(limit);
    _pReflectionRecursionLimitScrubber->setObjectValue(limit);
    postFlags(fromSlider ? 4 : 8);
}

void QVProjectPropertiesCtlr::textDidChange(const std::string& text)
{
    // Called for the field's edits and for text set by label; without a document the text is
    // dropped.
    if (QVDocument* d = document())
        d->setDescription(KWString(text));
}

void QVProjectPropertiesCtlr::selectTheme(int index)
{
    QVDocument* d = document();
    if (!d || !_pSelectThemePopUp)
        return;
    ui::MenuItem* item = _pSelectThemePopUp->itemAtIndex(index);
    // The first item clears the theme, and so does an index that has no item. Otherwise the item's
    // title is the theme's name, as it was put into the menu.
    d->setTheme(index <= 0 || !item ? KWString() : KWString(item->title()));
}

void QVProjectPropertiesCtlr::selectPreset(int tag)
{
    // The tag is the manager's index. The custom item's tag is the count + 1 and falls outside, so
    // choosing it leaves the settings alone.
    if (!_pScene || tag < 0 || tag >= presetCount())
        return;
    const auto preset = QVProjectPresetManager::sharedInstance().projectPresetAtIndex(tag);
    if (!preset)
        return;
    // A field in the middle of an edit commits first, without choosing a
    // preset for what it held.
    _isSelectingPreset = true;
    // Giving up the focus can run a field's setter, which ends in updatePresetPopUp; the flag
    // around it keeps that call from moving the pop-up away from the chosen preset.
    if (ui::Window* w = _pSelectPresetPopUp ? _pSelectPresetPopUp->window() : nullptr)
        w->makeFirstResponder(nullptr);
    _isSelectingPreset = false;
    abortAndWait(true);
    // Taken after the field has committed, so undoing the preset returns to the settings including
    // that last edit.
    registerSnapshot("Undo Change Project Settings");
    QVSceneSettings& s = _pScene->getSettings();
    // Size, pixel aspect, field order and projection come from the preset. The frame rate is not
    // written, as this panel only shows it.
    s.width = preset->width();
    s.height = preset->height();
    s.pixelAspectRatio = preset->pixelAspectRatio();
    s.setFieldRenderingMode(static_cast<QVFieldRenderingMode>(preset->fieldRenderingMode()));
    s.set360ProjectMode(static_cast<QV360ProjectMode>(preset->get360ProjectMode()));
    resetROI();
    postFlags(0x10);
    // A preset touches several rows at once, so the whole panel is read again from the model.
    update();
}

void QVProjectPropertiesCtlr::updatePresetPopUp()
{
    if (_isSelectingPreset || !_pSelectPresetPopUp || !_pScene)
        return;
    // A temporary preset built from the current state lets the preset class itself decide what
    // counts as equal. It is not added to the manager.
    QVProjectPreset probe("", "", "");
    const QVSceneSettings& s = _pScene->getSettings();
    probe.setWidth(static_cast<std::uint32_t>(s.width));
    probe.setHeight(static_cast<std::uint32_t>(s.height));
    // Field order and projection are read from the pop-ups, the rate from its field, and the size
    // and ratio from the scene. A missing selection counts as 0.
    probe.setFieldRenderingMode(static_cast<std::uint32_t>(std::max(0, _pFieldDominancePopUp->indexOfSelectedItem())));
    probe.setFrameRate(_pFrameRateTF->doubleValue());
    probe.setPixelAspectRatio(s.pixelAspectRatio);
    probe.set360ProjectMode(static_cast<std::uint32_t>(std::max(0, _pProjectionModePopUp->indexOfSelectedItem())));
    QVProjectPresetManager& presets = QVProjectPresetManager::sharedInstance();
    ui::Menu& menu = *_pSelectPresetPopUp->menu();
    ui::MenuItem* shown = _pSelectPresetPopUp->itemAtIndex(_pSelectPresetPopUp->indexOfSelectedItem());
    // The preset on show is tried first: when two presets hold equal values, the selection stays
    // where it is and does not jump to the first of them. The custom item's tag fails the range
    // test and goes on to the search.
    if (shown && shown->tag() >= 0 && shown->tag() < presetCount())
        if (const auto current = presets.projectPresetAtIndex(static_cast<int>(shown->tag())))
            if (probe.isEqualToPreset(*current))
                return;
    // The first preset that matches and has an item wins. A match without an item does not end the
    // search.
    for (int i = 0; i < presetCount(); ++i) {
        const auto preset = presets.projectPresetAtIndex(i);
        if (preset && probe.isEqualToPreset(*preset))
            if (ui::MenuItem* item = menu.itemWithTag(i)) {
                _pSelectPresetPopUp->selectItemAtIndex(menu.indexOfItem(item));
                return;
            }
    }
    // Nothing matched, for example after a width was changed by hand, so the pop-up says custom.
    if (ui::MenuItem* custom = menu.itemWithTag(presetCount() + 1))
        _pSelectPresetPopUp->selectItemAtIndex(menu.indexOfItem(custom));
}

void QVProjectPropertiesCtlr::setUIPixelAspectRatio(double ratio)
{
    if (!_pPixelARScrubber || !_pPixelARPopUp)
        return;
    _pPixelARScrubber->setObjectValue(ratio);
    const QVPixelAspectRatios& ratios = QVPixelAspectRatios::sharedInstance();
    const int index = ratios.indexForRatio(ratio);
    // For a ratio the table lacks, the custom item is chosen: with 5 ratios the separator is item
    // 5 and the custom item 6.
    _pPixelARPopUp->selectItemAtIndex(index >= 0 ? index : ratios.numRatios() + 1);
}

// --- Rows by label ---------------------------------------------------------------------------------

std::vector<QVProjectPropertiesCtlr::Row> QVProjectPropertiesCtlr::rows()
{
    std::vector<Row> out;
    // The getters use the scene without testing it, so none may be called before this check.
    if (!_pScene)
        return out;
    // Rows come in the order they were registered, and controls whose view row is hidden would be
    // listed too.
    for (const auto& c : _controls)
        out.push_back({c->label, c->get ? c->get() : std::string()});
    return out;
}

bool QVProjectPropertiesCtlr::setRowValue(const std::string& label, const std::string& value)
{
    if (!_pScene)
        return false;
    // The first control with the label decides. A value that can only be read has no setter and
    // answers false, as do text the setter refuses and a label nobody registered.
    for (const auto& c : _controls)
        if (c->label == label)
            return c->set && c->set(value);
    return false;
}
