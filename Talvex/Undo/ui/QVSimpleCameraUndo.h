#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Undo/QVUndoAction.h>

#include <Vantrix/VxSimpleCamera.h>

#include <cstdint>

class QVDocument;

/// Undo of a change to one of a viewer's own cameras (the perspective camera,
/// type 1, or an orthographic camera, types 2 to 7): keeps a copy of the
/// camera's settings, and each swap exchanges the copy with the camera of
/// that type in the viewer state of that sub-view, and the viewer showing
/// that state evaluates and draws again. Nothing happens without a window,
/// when the state has no such camera any more, or while the viewer shows a
/// camera of another type.
class QV_EXPORT QVSimpleCameraUndo : public QVUndoAction {
public:
    QVSimpleCameraUndo(QVDocument* document, std::uint32_t subview, std::uint32_t cameraType,
                       const VxSimpleCamera& camera);
    ~QVSimpleCameraUndo() override;

    void Swap() override;
    std::uint32_t getSubview() const { return _subview; }
    std::uint32_t getCameraType() const { return _cameraType; }
    const VxSimpleCamera& getCopy() const { return _copy; }

private:
    QVDocument* _document;
    std::uint32_t _subview;
    std::uint32_t _cameraType;
    VxSimpleCamera _copy;
};
