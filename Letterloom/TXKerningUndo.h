#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Talvex/Undo/QVUndoAction.h>

#include <cstdint>

class QVScene;

/// The undo record of one kerning change: the kerning that stood at a
/// character before the change. Swap puts it back at that character and
/// keeps the value it replaced for the next Swap. The character is the one
/// stored, not the one at the cursor: the cursor may have moved since.
class TX_EXPORT TXKerningUndo : public QVUndoAction {
public:
    TXKerningUndo(QVScene* scene, std::uint32_t objectID, std::uint32_t offset, double kerning);

    void Swap() override;

    std::uint32_t getOffset() const { return _offset; }
    double getKerning() const { return _kerning; }

private:
    QVScene* _scene;
    std::uint32_t _offset;
    double _kerning;
};
