#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWSerializer.h>

#include <cstdint>

/// The saved state of a document's canvas: its layout (how many viewers and
/// how they are arranged, 1 to 7 as QVCanvasView lays them out; 1 is the
/// single viewer, 2 the side-by-side layout of 360 projects) and the position
/// of the active viewer among the canvas view's sub-views. The canvas module
/// reads and writes both fields directly.
class QV_EXPORT QVCanvasState : public KWSerializer {
public:
    QVCanvasState();
    QVCanvasState(const QVCanvasState& other);
    QVCanvasState& operator=(const QVCanvasState& other);
    ~QVCanvasState() override;

    std::uint32_t getLayout() const { return _layout; }
    void setLayout(std::uint32_t layout) { _layout = layout; }
    std::uint32_t getActiveView() const { return _activeView; }
    void setActiveView(std::uint32_t view) { _activeView = view; }

    /// Starts "canvas" (the caller ends it).
    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

private:
    std::uint32_t _layout = 1;
    std::uint32_t _activeView = 0;
};
