#pragma once

#include <Talvex/TalvexExport.h>

#include <paneline/QVViewControllerGroup.h>

#include <cstdint>
#include <memory>
#include <string>

class QVChannelEnum;
class QVFontFamilyPopUpController;
class QVTypefacePopUpController;

/// The value part of a font channel's row: the family pop-up on the left
/// and the typeface pop-up on the right (the family one 30 points wider),
/// and outside a HUD the reset pull-down. Built for a row 252 points wide,
/// which the kit then resizes. Subclasses (the text framework's) make their
/// own pop-ups through the two create hooks. Main thread only.
class QV_EXPORT QVFontController : public QVViewControllerGroup {
public:
    static constexpr double kRowWidth = 252;
    /// The minimum value width when the kit runs outside the application.
    static constexpr double kHostMinParamWidth = 264;

    QVFontController(QVChannelBase* channel, YNBuildContext* context);
    ~QVFontController() override;

    /// Builds the row (two steps so that subclasses' hooks run); the indent
    /// argument is not used.
    virtual void initWithChan(YNBuildContext* context, bool indent = false);

    virtual QVChannelEnum* fontFamilyChannelForChannel(QVChannelBase* channel);
    virtual QVChannelEnum* fontTypefaceChannelForChannel(QVChannelBase* channel);
    virtual void createFontFamilyPopUpController(QVChannelBase* channel, YNBuildContext* context);
    virtual void createTypefacePopUpController(QVChannelBase* channel, YNBuildContext* context);

    QVFontFamilyPopUpController* familyController() const { return _familyCtlr; }
    QVTypefacePopUpController* typefaceController() const { return _typefaceCtlr; }
    QVViewController* paramPulldownController() const { return _paramPulldownCtlr; }

    bool addOrResetAssociatedChannel(QVChannelBase* channel, bool isAdd, bool force) override;
    void notify(std::uint32_t flags) override;
    virtual void fontFamilyControllerDidChange();
    void inspectorWillDealloc();
    void resizeColumnsLabelWidth(double labelWidth, double paramWidth) override;
    double suggestedMinParamWidth() override;
    bool isKindOfClass(const std::string& name) const override;

    /// The row the kit shows for a font channel: its label and this
    /// controller as the value (registered under "QVFontController").
    static std::unique_ptr<QVViewController> makeRow(QVChannelBase* channel, YNBuildContext* context);
    /// The same for any controller class of the font row's shape.
    template <class Controller>
    static std::unique_ptr<QVViewController> makeRowOf(QVChannelBase* channel, YNBuildContext* context)
    {
        auto value = std::make_unique<Controller>(channel, context);
        value->initWithChan(context);
        return wrapInRow(std::move(value), channel, context);
    }
    /// Registers the core row and the channel namer that names it.
    static void registerControllerClass();

protected:
    static std::unique_ptr<QVViewController> wrapInRow(std::unique_ptr<QVFontController> value,
                                                       QVChannelBase* channel, YNBuildContext* context);
    /// Takes ownership of a pop-up made by a create hook.
    void adoptFamilyController(std::unique_ptr<QVFontFamilyPopUpController> controller);
    void adoptTypefaceController(std::unique_ptr<QVTypefacePopUpController> controller);

    QVFontFamilyPopUpController* _familyCtlr = nullptr;
    QVTypefacePopUpController* _typefaceCtlr = nullptr;
    QVViewController* _paramPulldownCtlr = nullptr;

private:
    std::unique_ptr<QVFontFamilyPopUpController> _pendingFamily;
    std::unique_ptr<QVTypefacePopUpController> _pendingTypeface;
};
