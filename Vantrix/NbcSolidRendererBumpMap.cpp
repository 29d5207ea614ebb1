/*
 * Derives normals from the height differences between a pixel's eight neighbours. BindTexture sets
 * up one coordinate set per neighbour for the GLSL program, while Shade reads the same neighbours
 * from a tile. Both paths use one offset table, and the domain and region grow by a pixel to cover
 * those reads.
 */
#include <Vantrix/NbcSolidRendererBumpMap.h>

#include <Vantrix/NodePrograms/VxNodePrograms.h>

#include <nimbrel/core/NBHandler.h>
#include <nimbrel/core/NBOptions.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/core/NBTile.h>

namespace {
// Shade picks its left, right, lower and upper neighbours by index into this table, so reordering
// entries changes the gradient.
constexpr int kOffsets[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
constexpr int kBindOrder[8] = {0, 4, 5, 6, 7, 1, 2, 3};
} // namespace

NbcSolidRendererBumpMap::NbcSolidRendererBumpMap() : NBGeneratedNode(1, 3, 0, 2, -1)
{
    OrFlags(0x0001);
    SetFlags(0, 1);
    KeepRaw(0, 0);
    KeepRaw(1, 1);
}

NbcSolidRendererBumpMap::~NbcSolidRendererBumpMap() = default;

const char* NbcSolidRendererBumpMap::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("NbcSolidRendererBumpMap");
    return text;
}

void NbcSolidRendererBumpMap::Offset(int set, int* dx, int* dy)
{
    const bool in = set >= 0 && set < 8;
    *dx = in ? kOffsets[set][0] : 0;
    *dy = in ? kOffsets[set][1] : 0;
}

NBVec4f NbcSolidRendererBumpMap::ProgramForm(int index, const NBVec4f& v) const
{
    if (index == 0)
        return NBVec4f{0.0f, 0.0f, v.x, 0.0f};
    if (index == 1)
        return NBVec4f{-v.x, 0.0f, 0.0f, 0.0f};
    return v;
}

int NbcSolidRendererBumpMap::BindTexture(NBHandler* handler, int unit)
{
    if (unit != 0 || !handler)
        return -1;
    NBRenderer* r = handler->Renderer();
    const int pixelAddressed = r ? r->GetProperty(kNBPropertyRectangleTextures) : 0;
    handler->ActiveTexture(0, 0);
    handler->SetFilter(0, 0);
    for (int set : kBindOrder) {
        handler->TexCoord(set, kOffsets[set][0], kOffsets[set][1], nullptr);
        // Offsets are given in pixels, so the coordinates are normalised unless the renderer
        // addresses its textures by pixel.
        if (pixelAddressed == 0)
            handler->NormalizeTexCoord();
    }
    return 0;
}

NBRect NbcSolidRendererBumpMap::GetDOD(NBRenderer*, int input, NBRect rect)
{
    return input == 0 ? NBRectGrow(rect, NBRectMake4i(-1, -1, 1, 1)) : NBRectNull();
}

NBRect NbcSolidRendererBumpMap::GetROI(NBRenderer*, int input, NBRect rect)
{
    return input == 0 ? NBRectGrow(rect, NBRectMake4i(-1, -1, 1, 1)) : NBRectNull();
}

NBVec4f NbcSolidRendererBumpMap::Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f*) const
{
    const NBVec4f& weights = ProgramSlot(2);
    const int x = static_cast<int>(Floor(p.x));
    const int y = static_cast<int>(Floor(p.y));
    float h[8];
    for (int k = 0; k < 8; ++k)
        h[k] = VxNodeMath::dot4(tile.InputPixel(0, x + kOffsets[k][0], y + kOffsets[k][1]), weights);
    // Heights rising by 1 per pixel along x give gx = -4 - 4 = -8; with strength 1 and no
    // inversion f is 0.25, nx is -2, and the normal becomes about (-0.894, 0, 0.447), leaning away
    // from the rise.
    const float gx = (2.0f * h[0] + h[4] + h[5]) - (2.0f * h[1] + h[6] + h[7]);
    const float gy = (2.0f * h[2] + h[4] + h[7]) - (2.0f * h[3] + h[5] + h[6]);
    float f = ProgramSlot(0).z * 0.25f;
    if (ProgramSlot(1).x < 0.0f)
        f = -f;
    const float nx = gx * f, ny = gy * f;
    const float k = 1.0f / std::sqrt(nx * nx + ny * ny + 1.0f);
    return NBVec4f{nx * k, ny * k, k, 1.0f};
}
