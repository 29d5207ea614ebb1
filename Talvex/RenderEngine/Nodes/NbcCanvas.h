#pragma once

#include <Talvex/TalvexExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// The viewer's canvas: inside the canvas rectangle the picture (input 0)
/// over a checkerboard, outside it the picture dimmed over a solid colour,
/// with a one-pixel soft edge between the two.
///
/// Parameters: 0 and 1 the checker colours C0 and C1 (the square at the
/// rectangle's corner is C1); 2 (r, g, b, k), the outside colour and the
/// weight k pulling the outside towards it; 3 (size, ...), the checker
/// period in pixels (squares are size / 2 wide; stored as (size, size, 0,
/// 0)); 4 the canvas rectangle (x0, y0, x1, y1) in output pixels; 5 (e,
/// ...), the strength of the outside treatment (0 continues the checkerboard
/// outside); 6 (o, ...), the picture's opacity outside (stored as
/// (o, o, o, o)). Parameters 3 and 6 keep their values as set.
class QV_EXPORT NbcCanvas : public NBGeneratedNode {
public:
    NbcCanvas();
    ~NbcCanvas() override;
    const char* GetClassName() const override { return "NbcCanvas"; }
    const char* GetGLSLText() const override;

protected:
    NBVec4f ProgramForm(int index, const NBVec4f& v) const override;
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
