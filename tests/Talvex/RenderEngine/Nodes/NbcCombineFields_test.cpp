// Half-height field combining: which field and row every output row shows,
// the matrices, rectangles and the GL program against the tile path.

#include "../../../Vantrix/VxNodeTestSupport.h"

#include <Talvex/RenderEngine/Nodes/NbcCombineFields.h>

#include <nimbrel/core/NBHandler.h>

#include <support/GLTestContext.h>

#include <cstring>

namespace {

using namespace vxnodetest;

/// Field picture f (0 or 1) of w × h: pixel (x, y) = (f, x, y, 1) scaled small.
Pixels fieldPicture(int f, int w, int h)
{
    Pixels p;
    p.rect = NBRectMake4i(0, 0, w, h);
    // Rows go in from y = 0 up with x running fastest. 64 is a power of two, so x / 64 and y / 64
    // are exact floats and the tests can compare them with EXPECT_EQ.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.v.push_back(NBVec4f{static_cast<float>(f), x / 64.0f, y / 64.0f, 1.0f});
    return p;
}

TEST(NbcCombineFields, RowsAlternateBetweenTheFields)
{
    // Two fields of 2 rows interleave into the 4 output rows rendered below. The x lane carries
    // the field number, so a swapped pair of inputs shows up as 0 against 1.
    Pixels f0 = fieldPicture(0, 4, 2);
    Pixels f1 = fieldPicture(1, 4, 2);
    NBRef<NbcCombineFields> n = NBMakeRef<NbcCombineFields>();
    n->SetInput(0, sourceOf(f0));
    n->SetInput(1, sourceOf(f1));
    const Pixels out = renderPixelsCPU(n.get(), NBRectMake4i(0, 0, 4, 4));
    // Output row -> (field input, field row).
    const int expected[4][2] = {{1, 0}, {0, 0}, {1, 1}, {0, 1}};
    // Row 2, for example, must show input 1 at its row 1: x lane 1, z lane 1/64.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const NBVec4f v = out.at(x, y);
            EXPECT_EQ(v.x, static_cast<float>(expected[y][0])) << x << ", " << y;
            EXPECT_EQ(v.y, x / 64.0f) << x << ", " << y;
            EXPECT_EQ(v.z, expected[y][1] / 64.0f) << x << ", " << y;
        }
}

TEST(NbcCombineFields, TilesStartingOnAnOddRowKeepTheParity)
{
    Pixels f0 = fieldPicture(0, 6, 5);
    Pixels f1 = fieldPicture(1, 6, 5);
    NBRef<NbcCombineFields> n = NBMakeRef<NbcCombineFields>();
    n->SetInput(0, sourceOf(f0));
    n->SetInput(1, sourceOf(f1));
    // The rectangle starts at column 1 and row 3. Output rows 3 to 8 read field rows 1 to 4,
    // inside the 5 rows of each field.
    const Pixels out = renderPixelsCPU(n.get(), NBRectMake4i(1, 3, 5, 9));
    for (int y = 3; y < 9; ++y)
        for (int x = 1; x < 5; ++x) {
            const NBVec4f v = out.at(x, y);
            // Parity follows the absolute output row, not the row within the tile: the first row
            // here, y = 3, is odd and shows input 0 at field row 3 / 2 = 1. Counting from the
            // tile's top would swap the fields.
            ASSERT_EQ(v.x, y % 2 == 1 ? 0.0f : 1.0f) << x << ", " << y;
            ASSERT_EQ(v.y, x / 64.0f) << x << ", " << y;
            ASSERT_EQ(v.z, (y / 2) / 64.0f) << x << ", " << y;
        }
}

TEST(NbcCombineFields, MatricesAreComputedOnceAtTheFirstOutput)
{
    NBRef<NbcCombineFields> n = NBMakeRef<NbcCombineFields>();
    // A new node still holds identity matrices; the first GetOutput call fills them in and clears
    // the setup flag.
    EXPECT_EQ(n->NeedsSetup(), 1);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(n->Matrix(0), identity, sizeof identity), 0);
    EXPECT_EQ(n->GetOutput(nullptr), n.get());
    EXPECT_EQ(n->NeedsSetup(), 0);
    // The translation sits in elements 12 to 14, so this maps x to x − 0.25 and y to 0.5y − 0.125.
    // The centres of output rows 0 and 1, 0.5 and 1.5, land at 0.125 and 0.625, both inside field
    // row 0; row 2 lands at 1.125, in field row 1.
    const float field[16] = {1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, -0.25f, -0.125f, 0, 1};
    for (int input = 0; input < 2; ++input)
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(n->Matrix(input)[k], field[k]) << input << ", " << k;
    // A second call must leave the matrices alone. Applying the halving again would give a y scale
    // of 0.25.
    EXPECT_EQ(n->GetOutput(nullptr), n.get());
    EXPECT_EQ(n->NeedsSetup(), 0);
    EXPECT_EQ(std::memcmp(n->Matrix(1), field, sizeof field), 0);
}

TEST(NbcCombineFields, ParametersFlagsAndRectangles)
{
    NBRef<NbcCombineFields> n = NBMakeRef<NbcCombineFields>();
    float out[4];
    // The node takes no parameters, so each index tried is refused with -1, 0 included.
    for (int i : {-1, 0, 1})
        EXPECT_EQ(n->SetParameter(i, 1, 2, 3, 4), -1) << i;
    EXPECT_EQ(n->GetParameter(0, out), -1);
    EXPECT_EQ(n->GetFlags(-1) & 0x0E01u, 0x0E01u);
    EXPECT_EQ(n->GetFlags(0) & 1u, 1u);
    EXPECT_EQ(n->GetFlags(1) & 1u, 1u);
    // Replaces the identity matrices, so the rectangles below are those of a node that has been
    // set up.
    n->GetOutput(nullptr);

    // Output rows 0..7 read field rows 0..3 (and a filter margin).
    const NBRect roi = n->GetROI(nullptr, 0, NBRectMake4i(0, 0, 8, 8));
    EXPECT_LE(roi.x0, 0);
    EXPECT_GE(roi.x1, 8);
    // The row edges 0 and 8 map to −0.125 and 3.875, so the region must reach row 4. The limit of
    // 5 leaves one row of margin and catches a region that was not halved.
    EXPECT_LE(roi.y0, 0);
    EXPECT_GE(roi.y1, 4);
    EXPECT_LE(roi.y1, 5);
    // A field of 4 rows defines 8 output rows.
    const NBRect dod = n->GetDOD(nullptr, 1, NBRectMake4i(0, 0, 8, 4));
    // The definition goes the other way, through y = 2(f + 0.125): field edge 4 becomes 8.25,
    // which with rounding and margin may reach 10 at most.
    EXPECT_LE(dod.y0, 0);
    EXPECT_GE(dod.y1, 8);
    EXPECT_LE(dod.y1, 10);
    // The inputs are 0 and 1; index 2 gets the null rectangle.
    EXPECT_EQ(n->GetDOD(nullptr, 2, NBRectMake4i(0, 0, 8, 4)), NBRectNull());
    EXPECT_EQ(n->GetROI(nullptr, 2, NBRectMake4i(0, 0, 8, 4)), NBRectNull());
    // With no handler to call, the bad input index has to be refused before the handler is used.
    NBHandler* none = nullptr;
    EXPECT_EQ(n->BindTexture(none, 2), -1);
    expectProgramText(*n);
}

/// Records what the node asks of the handler, with the matrices it loads.
class FieldsHandler : public NBHandler {
public:
    NBRenderer* Renderer() const override { return nullptr; }
    // Each logged call adds one letter and, for most calls, its leading numbers, so a whole
    // sequence can be compared as one string.
    void TexCoord(int set, int, int, const float*) override { log += "T" + std::to_string(set); }
    void ActiveTexture(int unit, int) override { log += "A" + std::to_string(unit); }
    void SetFilter(int a, int b) override { log += "F" + std::to_string(a) + std::to_string(b); }
    void NormalizeTexCoord() override { log += "N"; }
    void LoadTexMatrix(const float* m) override
    {
        log += "M";
        std::memcpy(matrix, m, sizeof matrix);
    }
    void SetProgramLocal(int i, float, float, float, float) override { log += "P" + std::to_string(i); }
    void SetProgramLocalv(int i, const float*, int) override { log += "V" + std::to_string(i); }
    // The texture starts at field row 10, and the offset below moves that row to 0. The two must
    // agree for the matrix check to hold.
    NBRect BoundTextureRect() const override { return NBRectMake4i(0, 10, 8, 14); }
    void BoundTextureOffset(int* x, int* y) const override
    {
        *x = 0;
        *y = -10;
    }
    std::string log;
    float matrix[16] = {};
};

TEST(NbcCombineFields, BindsNearestSamplingAndTheFieldMatrix)
{
    NBRef<NbcCombineFields> n = NBMakeRef<NbcCombineFields>();
    // Without this call the node would bind with its identity matrices.
    n->GetOutput(nullptr);
    FieldsHandler h;
    EXPECT_EQ(n->Bind(&h), 0);
    EXPECT_EQ(h.log, "T2");
    // Clears the entry Bind made, so the next comparison sees the calls of BindTexture alone.
    h.log.clear();
    // With a y scale of 0.5 the loaded translation has to be −5.125: 0.5 · 10.5 − 5.125 = 0.125.
    // The plain field matrix would give 5.125 instead.
    EXPECT_EQ(n->BindTexture(&h, 1), 0);
    EXPECT_EQ(h.log, "A1F00T1MN");
    // The texture holds field rows 10..13: the output row 20.5 (field row
    // 10.125) lands on the texture's row 0.125.
    // The handler applies the matrix after moving by the offset (0, -10).
    EXPECT_FLOAT_EQ(h.matrix[5] * (20.5f - 10.0f) + h.matrix[13], 0.125f);
    EXPECT_FLOAT_EQ(h.matrix[0] * 3.5f + h.matrix[12], 3.25f);
}

// GoogleTest does not let TEST and TEST_F share a suite name, so the tests that need a GL context
// get a fixture of their own.
class NbcCombineFieldsGL : public plexa::test::GLContextTest {};

TEST_F(NbcCombineFieldsGL, ProgramMatchesTheTilePath)
{
    // Fields of 20 rows fill the 40 output rows rendered below. Different seeds keep the two
    // inputs distinguishable.
    Pixels f0 = randomPixels(NBRectMake4i(0, 0, 48, 20), 3);
    Pixels f1 = randomPixels(NBRectMake4i(0, 0, 48, 20), 4);
    NBRef<NbcCombineFields> n = NBMakeRef<NbcCombineFields>();
    n->SetInput(0, sourceOf(f0));
    n->SetInput(1, sourceOf(f1));
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    for (const NBRect r : {NBRectMake4i(0, 0, 48, 40), NBRectMake4i(3, 5, 41, 37)}) {
        const Pixels gpu = renderPixels(gl.get(), n.get(), r);
        const Pixels cpu = renderPixelsCPU(n.get(), r);
        EXPECT_LE(maxDifference(gpu, cpu), 1e-3f) << r.x0 << ", " << r.y0;
        // The statistics belong to the last GL render, and agreement alone would not tell that a
        // program drew it.
        EXPECT_GE(gl->GetLastStats().programPages, 1);
        EXPECT_EQ(px(gpu.at(r.x0 + 2, r.y0 + 2)), px(cpu.at(r.x0 + 2, r.y0 + 2)));
    }
}

} // namespace
