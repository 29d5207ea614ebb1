#pragma once

#include <Talvex/UI/QVEffectInspectorController.h>
#include <Talvex/UI/QVUIComponentFamilies.h>

#include <memory>

class QVFxFilter;
class QVExtendaSharedBase;
class QVChannelFolder;

/// The inspector controller of a plug-in filter: a heading for the
/// effect's root channel and a group with a row per parameter, joined in a
/// folder group. The build context says whether the plug-in uses absolute
/// points ("UseAbsolutePoints"); a colour-correction filter's heading gets
/// the animation control ("WantsAnimControlInBrickHeading", for the heading
/// only). Custom parameters get the plug-in's own view; the rows of other
/// kinds come from their components, else a labelled row.
class QV_EXPORT QVFxFilterInspectorController : public QVEffectInspectorController {
public:
    explicit QVFxFilterInspectorController(QVFxFilter* effect);
    ~QVFxFilterInspectorController() override;

    YNBuildContext& context() const { return *_context; }
    /// The context plug-in inspectors are built with: not a HUD, the core
    /// framework's bundle, "UseAbsolutePoints" as `instance` says, and
    /// rows made by makeRow.
    static std::unique_ptr<YNBuildContext> makeContext(const QVExtendaSharedBase& instance);
    /// The row of one parameter channel: the channel parameter component
    /// along its factory chain when there is one, the plug-in's view for a
    /// custom parameter, else null (a labelled row).
    static std::unique_ptr<QVViewController> makeRow(QVChannelBase* channel, YNBuildContext* context);
    /// With absolute points: a point parameter's components show pixels of
    /// `instance`'s bounds (scale 1 / width or height, slider range of the
    /// bounds' size about 0). Bounds without area leave it as it is.
    static void adjustAbsolutePoint(QVChannelBase& point, QVExtendaSharedBase& instance);

private:
    QVFxFilterInspectorController(QVFxFilter* effect, std::unique_ptr<YNBuildContext> context);

    std::unique_ptr<YNBuildContext> _context;
};

/// The effect-inspector component of plug-in filters: makes their
/// controller (null for another effect).
class QV_EXPORT QVFxFilterInspectorController_UIComponent : public QVEffectInspectorComponent {
public:
    using QVEffectInspectorComponent::QVEffectInspectorComponent;
    std::unique_ptr<QVUIObject> create(QVEffect* effect) override;
};
