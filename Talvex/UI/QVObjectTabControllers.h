#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVAutoInspectorController.h>

#include <cstdint>
#include <vector>

class QVChannelBase;
class QVImageElement;
class QVSceneNode;
class YNBuildContext;

/// The object tabs of the types that show their own instead of the generic
/// one: one brick (a labelled folder of rows) per tab. A build that cannot be
/// made leaves the tab empty (the maker answers null).

/// An image element's drop-zone brick, for exactly one element; its rows'
/// edits convert the drop zone, refit it and reset its placeholder state.
class QV_EXPORT QVImageElementInspectorController : public QVAutoObjectTabController,
                                                    private QVViewCtlrRoot::Supervisor {
public:
    using QVAutoObjectTabController::QVAutoObjectTabController;
    ~QVImageElementInspectorController() override;

    bool buildUIWithSceneNodes(const std::vector<QVSceneNode*>& nodes, YNBuildContext* context) override;
    using QVAutoObjectTabController::buildUI;
    void buildUI(QVImageElement* element, YNBuildContext* context);
    /// The base's handling, then what the changed channel asks of the element.
    void channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers) override;
    /// The base's handling; an enable folder's reset (0x800000) has the
    /// element decide again which drop-zone channels it hides.
    void notify(std::uint32_t flags) override;

    QVImageElement* imageElement() const { return _pImageElement; }
    /// The aspect "Use Display Aspect" fits to: the project's pixel aspect
    /// ratio times the drop size less the crop (1 when no height is left).
    static double displayAspectForElement(QVImageElement& element);

    friend class QVAutoInspectorController;

private:
    void channelChanged(QVChannelBase* channel, QVViewControllerGroup* group, const CMTime& time,
                        std::uint32_t qualifiers) override;
    QVImageElement* _pImageElement = nullptr;
};

/// One camera brick for every shown camera, and the depth-of-field folder
/// as a row of its own below it (none when the first camera hides it).
class QV_EXPORT QVCameraInspectorController : public QVAutoObjectTabController {
public:
    using QVAutoObjectTabController::QVAutoObjectTabController;
    bool buildUIWithSceneNodes(const std::vector<QVSceneNode*>& nodes, YNBuildContext* context) override;
    friend class QVAutoInspectorController;
};

/// One audio track brick for every shown track.
class QV_EXPORT QVAudioTrackInspectorController : public QVAutoObjectTabController {
public:
    using QVAutoObjectTabController::QVAutoObjectTabController;
    bool buildUIWithSceneNodes(const std::vector<QVSceneNode*>& nodes, YNBuildContext* context) override;
    friend class QVAutoInspectorController;
};
