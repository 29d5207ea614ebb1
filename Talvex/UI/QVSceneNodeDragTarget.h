#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVImagePreview.h>

#include <ui/DragSession.h>

#include <memory>
#include <string>
#include <vector>

class QVChanObjectRefWithPickerController;
class QVChanSceneNodeRefController;
class QVChannelMoveableImageController;
class QVObjectManipulator;
class QVRenderNode;

/// The well of a scene-node reference row: it shows the referenced node,
/// takes a layer dragged onto it from the layers list or the canvas (a
/// paste list whose first entry is a scene node) as a link, and clears the
/// reference when its picture is dragged out and let go outside it.
class QV_EXPORT QVSceneNodeDragTarget : public QVImagePreview, public ui::DragDestination {
public:
    static constexpr const char* kCustomDragType = "QVSceneNodeDragTarget::CustomDrag";

    /// Takes paste lists; the grey-bezel frame.
    explicit QVSceneNodeDragTarget(const ui::Rect& frame = ui::Rect());
    ~QVSceneNodeDragTarget() override;

    void setController(QVChanSceneNodeRefController* controller) { _pController = controller; }
    QVChanSceneNodeRefController* controller() const { return _pController; }

    std::vector<std::string> registeredDraggedTypes() const override;
    /// Link (2) when the source offers it and the row takes the node.
    ui::DragOperation draggingEntered(const ui::DraggingInfo& info) override;
    void draggingExited(const ui::DraggingInfo&) override {}
    bool prepareForDragOperation(const ui::DraggingInfo&) override { return true; }
    /// The row links the node; the well shows it.
    bool performDragOperation(const ui::DraggingInfo& info) override;
    /// Delete (32) for a local drag when a picture is shown and the row may
    /// clear its reference; none otherwise.
    ui::DragOperation draggingSourceOperationMaskForLocal(bool local) const;

    bool acceptsFirstMouse(const ui::Event&) const { return true; }
    /// Toggles the selected look.
    void mouseDown(const ui::Event& e) override;
    void mouseUp(const ui::Event&) override {}
    /// Starts dragging the picture out (when the row may clear it).
    void mouseDragged(const ui::Event& e) override;
    /// The dragged picture is over `point` (window coordinates): inside the
    /// well the node shows again, outside it the well is empty.
    void draggedImageMovedTo(ui::Point point);
    /// Let go at `point`: outside the well the reference is cleared.
    void draggedImageEndedAt(ui::Point point, ui::DragOperation operation);

protected:
    QVChanSceneNodeRefController* _pController = nullptr;
    ui::Point _dragStart;
    QVRenderNode* _pDraggingRenderNode = nullptr;
    std::unique_ptr<ui::DragSession> _dragSession;
    /// A press drags the picture out at most once.
    bool _draggedThisPress = false;
};

/// The well of a picker reference row: the same for any object (a layer, a
/// filter, a behaviour), linked through the picker's row.
class QV_EXPORT QVObjectDragTarget : public QVImagePreview, public ui::DragDestination {
public:
    static constexpr const char* kCustomDragType = "QVObjectDragTarget::CustomDrag";

    explicit QVObjectDragTarget(const ui::Rect& frame = ui::Rect());
    ~QVObjectDragTarget() override;

    void setController(QVChanObjectRefWithPickerController* controller) { _pController = controller; }

    std::vector<std::string> registeredDraggedTypes() const override;
    ui::DragOperation draggingEntered(const ui::DraggingInfo& info) override;
    void draggingExited(const ui::DraggingInfo&) override {}
    bool prepareForDragOperation(const ui::DraggingInfo&) override { return true; }
    bool performDragOperation(const ui::DraggingInfo& info) override;
    ui::DragOperation draggingSourceOperationMaskForLocal(bool local) const;

    bool acceptsFirstMouse(const ui::Event&) const { return true; }
    void mouseDown(const ui::Event& e) override;
    void mouseUp(const ui::Event&) override {}
    void mouseDragged(const ui::Event& e) override;
    void draggedImageMovedTo(ui::Point point);
    void draggedImageEndedAt(ui::Point point, ui::DragOperation operation);

private:
    QVChanObjectRefWithPickerController* _pController = nullptr;
    ui::Point _dragStart;
    QVRenderNode* _pDraggingRenderNode = nullptr;
    std::unique_ptr<ui::DragSession> _dragSession;
    bool _draggedThisPress = false;
};

/// A scene-node well whose picture can be moved with the Command key held:
/// the move sets the picture's offset (in percent of the picture's size) on
/// the row's channel and on every associated one, as one undo step.
class QV_EXPORT QVMoveableImageDragTarget : public QVSceneNodeDragTarget {
public:
    explicit QVMoveableImageDragTarget(const ui::Rect& frame = ui::Rect());

    void setController(QVChannelMoveableImageController* controller);
    bool acceptsFirstResponder() const override { return true; }
    /// Reads the offset shown from the row's channel, then renders.
    void displayMoveable(QVRenderNode* node, const CMTime& time);
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;

    double offsetX() const { return _offsetX; }
    double offsetY() const { return _offsetY; }
    /// The offset shown (as the row's channel gives it).
    void setOffsets(double x, double y)
    {
        _offsetX = x;
        _offsetY = y;
    }
    void imagePreviewRenderReady(QVImagePreviewCompletion& completion) override;
    /// Shows the part of the rendered picture the offset moves to the
    /// well's middle: a picture as large as the well less 4 points each
    /// way, whose pixels outside the render are transparent.
    void moveableImageRenderReady(QVImagePreviewCompletion& completion);
    bool isMovingImage() const { return _isMovingImage; }
    /// The size of the rendered node (0 until known).
    void setImageSize(int width, int height)
    {
        _imageWidth = width;
        _imageHeight = height;
    }

private:
    QVChannelMoveableImageController* _pMoveable = nullptr;
    double _offsetX = 0;
    double _offsetY = 0;
    ui::Point _startingLocation;
    double _startingOffsetX = 0;
    double _startingOffsetY = 0;
    int _imageWidth = 0;
    int _imageHeight = 0;
    bool _isMovingImage = false;
};
