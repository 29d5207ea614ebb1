/*
 * Builds the seven tool option panels in code and registers each under its nib name. Loading a
 * name runs its builder, which creates the controls, stores them in the owner's fields and adds
 * them to the owner's options view. Two builders cover all seven names, one for shapes and one for
 * masks, with flags choosing the optional rows. Control actions call back into the owner, and the
 * two colour functions translate between preference colours and colour wells.
 */
#include <Talvex/UI/detail/QVToolOptionsNibs.h>

#include <Talvex/UI/QVChanEnumPopUpControllers.h>
#include <Talvex/UI/QVFieldFormatters.h>
#include <Talvex/UI/QVMaskRectToolOptions.h>
#include <Talvex/UI/QVMaskToolOptions.h>
#include <Talvex/UI/QVRectToolOptions.h>
#include <Talvex/UI/QVNumberFormatter.h>
#include <Talvex/UI/QVShapeToolOptions.h>
#include <kernwell/KWBlend.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <ui/NibRegistry.h>
#include <ui/View.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGColorWell.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGSlider.h>
#include <widgetry/WGTextField.h>

#include <memory>
#include <string>

// Takes the four components as they are; no colour space conversion is asked for here.
ui::Color QVToolOptionsColor(const KWColor& c) { return ui::Color{c.getRed(), c.getGreen(), c.getBlue(), c.getAlpha()}; }

KWColor QVToolOptionsKWColor(const ui::Color& c)
{
    // The components are narrowed to float and tagged with colour space ID 0, whatever space the
    // preference colour had before it was shown.
    return KWColor(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                   static_cast<float>(c.alpha), KWColorSpaceCache::getColorSpaceByID(0));
}

namespace {

/// A panel's number field: the widths, feathers and roundnesses the panels
/// keep are whole numbers, shown as such (a plain field would show six
/// decimals, cut short in the field's width).
std::shared_ptr<WGTextField> toolOptionsNumberField(const ui::Rect& frame)
{
    // The number format is wrapped in a field formatter, because the field takes a formatter
    // object and not a format string. Ranges are not enforced here; the 0 to 100 limits belong to
    // the sliders.
    auto field = std::make_shared<WGTextField>(frame);
    auto format = std::make_shared<QVNumberFormatter>();
    format->setFormat("0;0;0");
    field->setFormatter(std::make_shared<QVNumberFieldFormatter>(format));
    return field;
}

/// The shape panel's rows: the fill switch and colour, the outline switch
/// (unless the panel has none) and colour, the width slider and field; then
/// the roundness rows of a rectangle panel.
void buildShapePanel(QVShapeToolOptions& owner, bool outlineSwitch, bool roundness)
{
    // Rows are 24 points apart and y steps down from height - 24. Three rows in 80 points land at
    // y = 56, 32 and 8; with roundness, four rows in 104 points land at 80, 56, 32 and 8. A
    // further row needs 24 more points of height.
    const double height = roundness ? 104 : 80;
    owner._pOptionsView = std::make_shared<ui::View>(ui::Rect(0, 0, 240, height));
    double y = height - 24;
    owner._pFillButton = std::make_shared<WGButton>(ui::Rect(8, y, 120, 20));
    owner._pFillButton->setButtonType(WGButton::Type::checkBox);
    // The actions hold the owner by reference and do not keep it alive, so the owner must outlive
    // any use of these controls. A shared pointer here would make a cycle, since the owner holds
    // the controls.
    owner._pFillButton->setAction([&owner](WGButton& b) { owner.toggleFill(b); });
    owner._pFillColorWell = std::make_shared<WGColorWell>(ui::Rect(160, y, 60, 20));
    owner._pFillColorWell->setAction([&owner](WGColorWell& w) { owner.setFillColor(w); });
    y -= 24;
    // Without the switch the owner's button pointer is not set here, so code that uses it has to
    // allow for null. The colour well below keeps its place in the row either way.
    if (outlineSwitch) {
        owner._pOutlineButton = std::make_shared<WGButton>(ui::Rect(8, y, 120, 20));
        owner._pOutlineButton->setButtonType(WGButton::Type::checkBox);
        owner._pOutlineButton->setAction([&owner](WGButton& b) { owner.toggleOutline(b); });
    }
    owner._pOutlineColorWell = std::make_shared<WGColorWell>(ui::Rect(160, y, 60, 20));
    owner._pOutlineColorWell->setAction([&owner](WGColorWell& w) { owner.setOutlineColor(w); });
    y -= 24;
    owner._pOutlineWidthSlider = std::make_shared<WGSlider>(ui::Rect(8, y, 150, 20));
    owner._pOutlineWidthSlider->setRange(0, 100);
    owner._pOutlineWidthSlider->setAction([&owner](WGSlider& s) { owner.setOutlineWidth(s); });
    owner._pOutlineWidthTF = toolOptionsNumberField(ui::Rect(166, y, 54, 20));
    // The list type is spelled out because the controls have different pointer types and are
    // converted to views. The null test skips the outline switch of a panel that has none.
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{
             owner._pFillButton, owner._pFillColorWell, owner._pOutlineButton, owner._pOutlineColorWell,
             owner._pOutlineWidthSlider, owner._pOutlineWidthTF})
        if (view)
            owner._pOptionsView->addSubview(view);
    if (!roundness)
        return;
    // The builders are registered for the base class, so the owner arrives as one. The cast
    // reaches the roundness fields, which the rectangle class holds; an owner of another class
    // keeps the first three rows.
    auto* rect = dynamic_cast<QVRectToolOptions*>(&owner);
    if (!rect)
        return;
    y -= 24;
    rect->_pRoundnessSlider = std::make_shared<WGSlider>(ui::Rect(8, y, 150, 20));
    rect->_pRoundnessSlider->setRange(0, 100);
    rect->_pRoundnessSlider->setAction([rect](WGSlider& s) { rect->setRoundness(s); });
    rect->_pRoundnessTF = toolOptionsNumberField(ui::Rect(166, y, 54, 20));
    // These two are added here because the loop above ran before they existed.
    owner._pOptionsView->addSubview(rect->_pRoundnessSlider);
    owner._pOptionsView->addSubview(rect->_pRoundnessTF);
}

/// The mask panel's rows: the blend mode (the mask blend modes in their
/// order), the feather slider and field, the mask colour (the eight mask
/// colours in index order); then the roundness rows of a rectangle panel.
void buildMaskPanel(QVMaskToolOptions& owner, bool roundness)
{
    // Same row arithmetic as the shape panel: y = 56, 32, 8 in 80 points, or 80, 56, 32, 8 in 104.
    const double height = roundness ? 104 : 80;
    owner._pOptionsView = std::make_shared<ui::View>(ui::Rect(0, 0, 240, height));
    double y = height - 24;
    owner._pBlendModePopUp = std::make_shared<WGPopUpButton>(ui::Rect(8, y, 212, 20));
    for (const char* mode : {"Add", "Subtract", "Replace", "Intersect"})
        owner._pBlendModePopUp->addItemWithTitle(mode);
    owner._pBlendModePopUp->setAction([&owner](WGPopUpButton& p) { owner.setBlendMode(p); });
    y -= 24;
    owner._pFeatherSlider = std::make_shared<WGSlider>(ui::Rect(8, y, 150, 20));
    owner._pFeatherSlider->setRange(0, 100);
    owner._pFeatherSlider->setAction([&owner](WGSlider& s) { owner.setFeather(s); });
    owner._pFeatherTF = toolOptionsNumberField(ui::Rect(166, y, 54, 20));
    y -= 24;
    // The eight mask colours, each with its swatch.
    auto colours = std::make_shared<QVColorPopUpButton>(ui::Rect(8, y, 212, 20));
    for (const char* colour : {"Red", "Green", "Blue", "Purple", "Orange", "Magenta", "Yellow", "Cyan"})
        colours->addItemWithTitle(colour);
    // Called by hand because the button is made in code. It comes after the titles are added, so
    // that all eight items exist when it runs.
    colours->awakeFromNib();
    owner._pMaskColorPopUp = colours;
    owner._pMaskColorPopUp->setAction([&owner](WGPopUpButton& p) { owner.setMaskColor(p); });
    // No null test is needed here, as all four controls were created above for every mask panel.
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{
             owner._pBlendModePopUp, owner._pFeatherSlider, owner._pFeatherTF, owner._pMaskColorPopUp})
        owner._pOptionsView->addSubview(view);
    if (!roundness)
        return;
    // The mask rectangle class is separate from the shape one, so it needs its own cast and its
    // own copy of the roundness rows.
    auto* rect = dynamic_cast<QVMaskRectToolOptions*>(&owner);
    if (!rect)
        return;
    y -= 24;
    rect->_pRoundnessSlider = std::make_shared<WGSlider>(ui::Rect(8, y, 150, 20));
    rect->_pRoundnessSlider->setRange(0, 100);
    rect->_pRoundnessSlider->setAction([rect](WGSlider& s) { rect->setRoundness(s); });
    rect->_pRoundnessTF = toolOptionsNumberField(ui::Rect(166, y, 54, 20));
    owner._pOptionsView->addSubview(rect->_pRoundnessSlider);
    owner._pOptionsView->addSubview(rect->_pRoundnessTF);
}

} // namespace

void QVRegisterToolOptionsNibs()
{
    // The first name stands for all seven: once it is present, nothing more is registered. A new
    // panel's builder therefore belongs below this check, together with the others.
    if (ui::NibRegistry::contains("QVShapeToolOptions"))
        return;
    using S = QVShapeToolOptions;
    using M = QVMaskToolOptions;
    // Registering builds no view; a builder runs when its name is loaded. The flags are outline
    // switch, then roundness: the rectangle has both, the circle matches the plain shape, and the
    // line has neither.
    ui::NibRegistry::registerBuilder<S>("QVShapeToolOptions", [](S& o) { buildShapePanel(o, true, false); });
    ui::NibRegistry::registerBuilder<S>("QVRectToolOptions", [](S& o) { buildShapePanel(o, true, true); });
    ui::NibRegistry::registerBuilder<S>("QVCircleToolOptions", [](S& o) { buildShapePanel(o, true, false); });
    ui::NibRegistry::registerBuilder<S>("QVLineToolOptions", [](S& o) { buildShapePanel(o, false, false); });
    ui::NibRegistry::registerBuilder<M>("QVMaskToolOptions", [](M& o) { buildMaskPanel(o, false); });
    ui::NibRegistry::registerBuilder<M>("QVMaskRectToolOptions", [](M& o) { buildMaskPanel(o, true); });
    ui::NibRegistry::registerBuilder<M>("QVMaskCircleToolOptions", [](M& o) { buildMaskPanel(o, false); });
}
