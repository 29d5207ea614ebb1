#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <Talvex/UI/QVSmallParamControllers.h>

class TXTextLayout;

/// The vertex list of a text layer's path: one row per control point of the
/// active spline, only while the text runs along a line or loop path
/// (layout method 2, path shape 0 or 1).
class TXUI_EXPORT TXTextPathVerticesController : public QVVerticesController {
public:
    using QVVerticesController::QVVerticesController;
    std::size_t getNumberOfVertices(QVChannelBase* channel) override;
    std::unique_ptr<QVViewController> newVertexController(QVChannelBase* channel, std::size_t index,
                                                          YNBuildContext* context) override;
};

/// One path vertex: its keyframes' values shown through the layer's own
/// transform (not its parents'), rows without animation indicator or
/// parameter menu, editable unless the vertex's X key is locked.
class TXUI_EXPORT TXTextPathVertexController : public QVVertexPosition3DController {
public:
    TXTextPathVertexController(QVChannelBase* channel, std::size_t index, YNBuildContext* context);
    void localToGlobal(double& x, double& y, double& z) override;
    void globalToLocal(double& x, double& y, double& z) override;
    void setObjectTranslation(double x, double y, double z) override;
    /// Whether the row can be edited (it is disabled otherwise).
    bool isVertexEnabled();
    void updateEnableState() override;

private:
    TXTextPathVertexController(QVChannelBase* channel, std::size_t index, YNBuildContext* context, bool indicator,
                               bool menu);
    void convert(double& x, double& y, double& z, bool inverse);
};

/// The text layer whose channel tree holds channel (null for another object).
TXUI_EXPORT TXTextLayout* TXTextLayerOfPathChannel(QVChannelBase* channel);
