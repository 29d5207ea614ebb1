#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <Talvex/Undo/QVUndoAction.h>

#include <cstdint>

class QVScene;

/// A format change's undo record that only lays the layer out again: undo
/// and redo mark its display string for rebuilding (the channels' own
/// values come back through the channel capture).
class TXUI_EXPORT TXFormatUndo : public QVUndoAction {
public:
    TXFormatUndo(QVScene* scene, std::uint32_t objectID);
    void Swap() override;

private:
    QVScene* _scene;
};
