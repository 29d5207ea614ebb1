#pragma once

#include <Talvex/TalvexExport.h>

#include <paneline/QVChanFolderController.h>

#include <cstdint>
#include <memory>
#include <string>

class QVChannelMaterialLayerMap;
class QVViewControllerGroup;

/// The folder of a material layer's texture map: a fixed choice and order
/// of rows (image; white and black level while the levels are enabled;
/// bump-map type and invert unless hidden; wrap mode, frame, hold frame and
/// the placement folder). The frame rows show only for a source of several
/// frames. An image with transform gets the ordinary folder instead.
class QV_EXPORT QVMaterialTextureTransformsController : public QVChanFolderController {
public:
    QVMaterialTextureTransformsController(QVChannelBase* channel, YNBuildContext* context);
    bool isKindOfClass(const std::string& name) const override;

    /// Adds the map's rows to group, in their order, keeping each.
    void augmentController(QVViewControllerGroup& group, QVChannelMaterialLayerMap& map, YNBuildContext* context);
    /// After the build: the frame rows follow the source.
    void didBuildUI();
    void notify(std::uint32_t flags) override;
    /// Hides the frame and hold-frame rows unless the image row's source has
    /// several frames.
    void showHideFrameControllers();
    using QVChanFolderController::addOrResetAssociatedChannel;
    /// Every row takes the matching channel of the map; the placement
    /// folder's answer is the answer. A reset keeps the folder open or closed
    /// unless forced.
    bool addOrResetAssociatedChannel(QVChannelBase* channel, bool isAdd, bool force) override;

    QVViewController* imageCtrl() const { return _imageCtrl; }
    QVViewController* frameCtrl() const { return _frameCtrl; }
    QVViewController* holdFrameCtrl() const { return _holdFrameCtrl; }
    QVViewController* invertCtrl() const { return _invertCtrl; }
    QVViewController* wrapModeCtrl() const { return _wrapModeCtrl; }
    QVViewController* bumpMapTypeCtrl() const { return _bumpMapTypeCtrl; }
    QVViewController* whiteCtrl() const { return _whiteCtrl; }
    QVViewController* blackCtrl() const { return _blackCtrl; }
    QVViewController* transformCtrl() const { return _transformCtrl; }
    QVViewController* positionCtrl() const { return _positionCtrl; }
    void setPositionCtrl(QVViewController* controller) { _positionCtrl = controller; }
    QVViewController* scaleCtrl() const { return _scaleCtrl; }
    void setScaleCtrl(QVViewController* controller) { _scaleCtrl = controller; }
    QVViewController* rotationCtrl() const { return _rotationCtrl; }
    void setRotationCtrl(QVViewController* controller) { _rotationCtrl = controller; }
    QVViewController* transformModeCtrl() const { return _transformModeCtrl; }
    void setTransformModeCtrl(QVViewController* controller) { _transformModeCtrl = controller; }

private:
    // Rows of the enclosed group (it owns them); null when not built.
    QVViewController* _imageCtrl = nullptr;
    QVViewController* _frameCtrl = nullptr;
    QVViewController* _holdFrameCtrl = nullptr;
    QVViewController* _invertCtrl = nullptr;
    QVViewController* _wrapModeCtrl = nullptr;
    QVViewController* _bumpMapTypeCtrl = nullptr;
    QVViewController* _whiteCtrl = nullptr;
    QVViewController* _blackCtrl = nullptr;
    QVViewController* _transformCtrl = nullptr;
    QVViewController* _positionCtrl = nullptr;
    QVViewController* _scaleCtrl = nullptr;
    QVViewController* _rotationCtrl = nullptr;
    QVViewController* _transformModeCtrl = nullptr;
};

/// A texture map's placement folder: the layered material's shared
/// placement (ID 106) gets the wide labelled heading; typed access to the
/// six rows (source, mode, placement, position, scale, rotation).
class QV_EXPORT QVChannelMaterialMapTransformController : public QVChanFolderController {
public:
    QVChannelMaterialMapTransformController(QVChannelBase* channel, YNBuildContext* context);
    bool isKindOfClass(const std::string& name) const override;
    /// The heading of folder: a custom-width labelled row for the shared
    /// placement, the kit's folder label for any other.
    static std::unique_ptr<QVViewController> newLabeledParamController(QVChannelBase* folder, YNBuildContext* context);

    QVViewController* transformSourceCtrl() const { return row(0); }
    QVViewController* transformModeCtrl() const { return row(1); }
    QVViewController* placementModeCtrl() const { return row(2); }
    QVViewController* positionCtrl() const { return row(3); }
    QVViewController* scaleCtrl() const { return row(4); }
    QVViewController* rotationCtrl() const { return row(5); }

private:
    QVViewController* row(std::size_t index) const;
};

/// A texture map shown as a plain folder: its rows indented unless the map
/// asks not to (fold flag 0x400000).
class QV_EXPORT QVChannelMaterialLayerMapController : public QVChanFolderController {
public:
    QVChannelMaterialLayerMapController(QVChannelBase* channel, YNBuildContext* context);
    bool isKindOfClass(const std::string& name) const override;
    /// The rows of channel's children in group.
    static void augmentEnclosedGroup(QVViewControllerGroup& group, QVChannelBase* channel, YNBuildContext* context);
};

/// A layered material's options folder: its heading names the material.
class QV_EXPORT QVMaterialOptionsFolderGroupController : public QVChanFolderController {
public:
    QVMaterialOptionsFolderGroupController(QVChannelBase* channel, YNBuildContext* context);
    bool isKindOfClass(const std::string& name) const override;
    void update() override;
    /// The heading becomes the options format filled with the material's
    /// name.
    void updateLabelControllerWithCurrentMaterialName();
};

/// The 3D extrusion properties of 3D text: a selection's other extrusion
/// folders go to its heading and its rows.
class QV_EXPORT QV3DExtrusionPropertiesFolderGroupController : public QVChanFolderController {
public:
    QV3DExtrusionPropertiesFolderGroupController(QVChannelBase* channel, YNBuildContext* context);
    /// With a heading and rows of the caller's (the text style pane's brick).
    QV3DExtrusionPropertiesFolderGroupController(QVChannelBase* channel, std::unique_ptr<QVViewController> heading,
                                                 std::unique_ptr<QVViewControllerGroup> group, YNBuildContext* context);
    bool isKindOfClass(const std::string& name) const override;
    using QVChanFolderController::addOrResetAssociatedChannel;
    /// False for a channel that is no extrusion folder.
    bool addOrResetAssociatedChannel(QVChannelBase* channel, bool isAdd, bool force) override;
};

/// A text style attribute folder: its rows are built the first time it
/// opens (the parent hears of it through its hook); later only folds.
class QV_EXPORT QVTXStyleAttributeFolderGroupController : public QVChanFolderController {
public:
    /// What a parent answers when the rows were built.
    class Parent {
    public:
        virtual ~Parent();
        virtual void styleAttributeControllerDidCreateEnclosingGroup(QVTXStyleAttributeFolderGroupController* folder) = 0;
    };

    QVTXStyleAttributeFolderGroupController(QVChannelBase* channel, YNBuildContext* context);
    bool isKindOfClass(const std::string& name) const override;
    void twiddle() override;
};

/// Registers the classes by name and names them for the channels they show.
QV_EXPORT void QVRegisterMaterialFolderControllers();
