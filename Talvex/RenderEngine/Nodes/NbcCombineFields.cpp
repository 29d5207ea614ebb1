#include <Talvex/RenderEngine/Nodes/NbcCombineFields.h>

#include <Talvex/RenderEngine/Nodes/QVNodePrograms.h>

#include <nimbrel/core/NBHandler.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/core/NBTile.h>
#include <nimbrel/region/NBTransform.h>

#include <mutex>

namespace {

std::mutex& combineFieldsSetupMutex()
{
    static std::mutex m;
    return m;
}

/// Input i's matrix as an input-to-output transform (the matrix maps output
/// positions into the field picture).
void combineFieldsFieldToOutput(const float* m16, NBTransform& t)
{
    t.LoadMatrixf(m16);
    t.Invert2D();
}

} // namespace

NbcCombineFields::NbcCombineFields() : NBGeneratedNode(2, 0, kConstants, 0, 2)
{
    OrFlags(kNBFlagWrapSampling);
    SetFlags(0, kNBInputComputedPositions);
    SetFlags(1, kNBInputComputedPositions);
    for (int m = 0; m < 3; ++m)
        for (int c = 0; c < kMatrixSlots; ++c) {
            // Each lane by name: stepping a pointer from x to the others is
            // not allowed, and optimisers drop such stores.
            NBVec4f column{};
            float* const lanes[4] = {&column.x, &column.y, &column.z, &column.w};
            *lanes[c] = 1.0f;
            MutableConstant(m * kMatrixSlots + c) = column;
        }
    MutableConstant(kScaleSlot) = NBVec4f{1.0f, 0.5f, 0.0f, 0.0f};
    MutableConstant(kOffsetSlot) = NBVec4f{0.25f, 0.125f, 0.0f, 0.0f};
}

NbcCombineFields::~NbcCombineFields() = default;

const char* NbcCombineFields::GetGLSLText() const
{
    static const char* const text = qvNodeProgramGLSL("NbcCombineFields");
    return text;
}

const float* NbcCombineFields::Matrix(int input) const
{
    return &ConstantSlot((input == 1 ? 1 : 0) * kMatrixSlots).x;
}

void NbcCombineFields::Setup()
{
    // x and y columns of the identity scaled; the translation is minus the
    // offset (the scaled origin stays at 0).
    const NBVec4f scale = ConstantSlot(kScaleSlot);
    const NBVec4f offset = ConstantSlot(kOffsetSlot);
    for (int input = 0; input < 2; ++input) {
        const int base = input * kMatrixSlots;
        NBVec4f x = ConstantSlot(kIdentitySlot + 0);
        NBVec4f y = ConstantSlot(kIdentitySlot + 1);
        x = NBVec4f{x.x * scale.x, x.y * scale.x, x.z * scale.x, x.w * scale.x};
        y = NBVec4f{y.x * scale.y, y.y * scale.y, y.z * scale.y, y.w * scale.y};
        MutableConstant(base + 0) = x;
        MutableConstant(base + 1) = y;
        MutableConstant(base + 2) = ConstantSlot(kIdentitySlot + 2);
        MutableConstant(base + 3) = NBVec4f{-offset.x, -offset.y, 0.0f, 1.0f};
    }
}

NBNode* NbcCombineFields::GetOutput(NBRenderer*)
{
    if (_needsSetup.load(std::memory_order_acquire) != 0) {
        // Two renders may plan the node at once: one computes the matrices.
        std::lock_guard<std::mutex> lock(combineFieldsSetupMutex());
        if (_needsSetup.load(std::memory_order_relaxed) != 0) {
            Setup();
            _needsSetup.store(0, std::memory_order_release);
        }
    }
    return this;
}

int NbcCombineFields::Bind(NBHandler* handler)
{
    if (handler)
        handler->TexCoord(2, 0, 0, nullptr);
    return 0;
}

int NbcCombineFields::BindTexture(NBHandler* handler, int unit)
{
    if (!handler || unit < 0 || unit >= 2)
        return -1;
    NBRenderer* r = handler->Renderer();
    const int pixelAddressed = r ? r->GetProperty(kNBPropertyRectangleTextures) : 0;
    handler->ActiveTexture(unit, 0);
    handler->SetFilter(0, 0);
    handler->TexCoord(unit, 0, 0, nullptr);
    // The handler's coordinate set already takes a position into the
    // texture's own pixels (its offset o); the field matrix acts on field
    // positions, so it is loaded as T(o)·M·T(−o), before normalising.
    int ox = 0, oy = 0;
    handler->BoundTextureOffset(&ox, &oy);
    float m[16];
    const float* src = Matrix(unit);
    for (int k = 0; k < 16; ++k)
        m[k] = src[k];
    const float fx = static_cast<float>(ox);
    const float fy = static_cast<float>(oy);
    m[12] = src[12] + fx - (src[0] * fx + src[4] * fy);
    m[13] = src[13] + fy - (src[1] * fx + src[5] * fy);
    handler->LoadTexMatrix(m);
    if (pixelAddressed == 0)
        handler->NormalizeTexCoord();
    return 0;
}

NBRect NbcCombineFields::GetDOD(NBRenderer*, int input, NBRect rect)
{
    if (input < 0 || input >= 2)
        return NBRectNull();
    NBTransform t;
    combineFieldsFieldToOutput(Matrix(input), t);
    return NBRectUnion(NBTransformUtils::GetDOD(t, rect, 0.5, NBTransformUtils::MinW()), NBRectNull());
}

NBRect NbcCombineFields::GetROI(NBRenderer*, int input, NBRect rect)
{
    if (input < 0 || input >= 2)
        return NBRectNull();
    // The library's rectangle helpers take the input-to-output map.
    NBTransform t;
    combineFieldsFieldToOutput(Matrix(input), t);
    return NBRectUnion(NBTransformUtils::GetROI(t, rect, 0.5, NBTransformUtils::MinW()), NBRectNull());
}

int NbcCombineFields::RenderTile(NBTile* tile)
{
    const NBRect r = tile->rect;
    if (r.y0 >= r.y1 || r.x0 >= r.x1)
        return 0;
    const float* m0 = Matrix(0);
    const float* m1 = Matrix(1);
    const float half = 0.5f;
    bool odd = Fract(half * (static_cast<float>(r.y0) + 0.5f)) >= half;
    float py = static_cast<float>(r.y0) + 0.5f;
    for (int y = r.y0; y < r.y1; ++y, py += 1.0f, odd = !odd) {
        const int input = odd ? 0 : 1;
        const float* m = odd ? m0 : m1;
        NBVec4f* out = tile->OutputRow(y);
        float px = static_cast<float>(r.x0) + 0.5f;
        for (int x = r.x0; x < r.x1; ++x, px += 1.0f) {
            const float u = m[0] * px + m[4] * py + m[12];
            const float v = m[1] * px + m[5] * py + m[13];
            out[x - r.x0] = tile->InputPixel(input, static_cast<int>(Floor(u)), static_cast<int>(Floor(v)));
        }
    }
    return 0;
}
