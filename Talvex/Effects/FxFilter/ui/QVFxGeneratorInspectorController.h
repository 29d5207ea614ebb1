#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVUIComponentFamilies.h>

#include <paneline/QVViewControllerGroup.h>

#include <memory>

class QVFxGenerator;

/// The inspector controller of a plug-in generator: a heading brick for the
/// generator's folder and an indented level-one group with a row per shown
/// parameter (built as the filter's rows are; absolute points adjusted).
class QV_EXPORT QVFxGeneratorInspectorController : public QVViewControllerGroup {
public:
    explicit QVFxGeneratorInspectorController(QVFxGenerator* generator);
    ~QVFxGeneratorInspectorController() override;

    YNBuildContext& context() const { return *_context; }

private:
    QVFxGeneratorInspectorController(QVFxGenerator* generator, std::unique_ptr<YNBuildContext> context);

    std::unique_ptr<YNBuildContext> _context;
};

/// The generator-inspector component of plug-in generators: makes their
/// controller (null for another generator).
class QV_EXPORT QVFxGeneratorInspectorController_UIComponent : public QVGeneratorInspectorComponent {
public:
    using QVGeneratorInspectorComponent::QVGeneratorInspectorComponent;
    std::unique_ptr<QVUIObject> create(QVImageGenerator* generator) override;
};
