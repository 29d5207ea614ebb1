#include "ShadingTestSupport.h"

#include <Vantrix/Shading/YDFunc.h>
#include <Vantrix/Shading/YDOp.h>

#include <kernwell/KWMatrix33Tmpl.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KWVector4.h>

#include <cmath>
#include <cstring>
#include <set>
#include <sstream>
#include <thread>
#include <rasterine/GLConstants.h>

using namespace Tintwork;
using shadingtest::text;
using shadingtest::throwsWith;
using shadingtest::uniform;

namespace {

TEST(Shapes, TablesAndErrors)
{
    EXPECT_EQ(shapeGetWidth(ShapeMat3), 3);
    EXPECT_EQ(shapeGetSize(ShapeMat3), 9);
    EXPECT_EQ(shapeGetSize(ShapeSampler2D), -1);
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([] { shapeGetSize(static_cast<Shape>(14)); }, "unknown shape"));
    EXPECT_EQ(shapeVector(1), ShapeScalar);
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([] { shapeVector(5); }, "invalid size"));
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([] { shapeMatrix(1); }, "invalid size"));
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([] { shapeTexture(Rasterine::GLenums::kTexture2D, true); }, "invalid target"));
    EXPECT_EQ(shapeTexture(Rasterine::GLenums::kTextureCubeMap, true), ShapeSamplerCubeShadow);
    EXPECT_EQ(shapeString(ShapeVec3, TypeBool).str(), "bvec3");
    EXPECT_EQ(shapeString(ShapeVec2, TypeInt).str(), "ivec2");
    EXPECT_EQ(shapeString(ShapeSampler2DRect, TypeNone).str(), "sampler2DRect");
    EXPECT_TRUE(throwsWith<KWException>([] { shapeString(ShapeMat4, TypeInt); }, "matrices must be float"));
}

TEST(Values, ConversionsAndPrinting)
{
    double f[] = {2.9, -2.9, NAN};
    std::int32_t i[2];
    copyData(TypeFloat, f, TypeInt, i, 2);
    EXPECT_EQ(i[0], 2);
    EXPECT_EQ(i[1], -2);
    unsigned char b;
    copyData(TypeFloat, f + 2, TypeBool, &b, 1);
    EXPECT_EQ(b, 1);
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { copyData(TypeNone, f, TypeInt, i, 1); }, "no type"));

    Value empty;
    EXPECT_EQ(empty.repr().str(), "void(NULL)");
    EXPECT_FALSE(empty.exists());

    std::int32_t ints[] = {1, 2};
    Value v;
    v.set(TypeFloat, ShapeVec2, ints, TypeInt);
    double d[2];
    v.get(TypeFloat, d);
    EXPECT_EQ(d[0], 1.0);
    EXPECT_EQ(d[1], 2.0);
    double three[] = {1, 0.5, 2};
    v.set(TypeFloat, ShapeVec3, three);
    EXPECT_EQ(v.repr().str(), "vec3(1,0.5,2)");
    v.computeHash();
    std::int64_t h = v.cachedHash;
    v.clear();
    EXPECT_EQ(v.cachedHash, h);
}

TEST(Values, VisitorKeepsTheFirstResult)
{
    VarT<Node> u = uniform("u");
    Value one, two, out;
    double a = 1, b = 2;
    one.set(TypeFloat, ShapeScalar, &a);
    two.set(TypeFloat, ShapeScalar, &b);
    ValueVisitor visitor;
    visitor.addResult(u.get(), one);
    visitor.addResult(u.get(), two);
    ASSERT_TRUE(visitor.alreadyComputed(u.get(), out));
    EXPECT_EQ(out.elementAsDouble(0), 1.0);
}

// Literal text of constants, as generated code writes it.
TEST(Constants, LiteralText)
{
    KWMatrix44Tmpl<double> m;
    m(0, 1) = 5; // row 0, column 1: second column's first element
    struct Case {
        VarT<Node> node;
        const char* text;
    } cases[] = {
        {VarT<Node>(Const::create(3)), "3."},
        {VarT<Node>(Const::create(0.1)), "0.1"},
        {VarT<Node>(Const::create(1.0 / 3.0)), "0.333333"},
        {VarT<Node>(Const::create(1e20)), "1e+20"},
        {VarT<Node>(Const::create(false)), "false"},
        {VarT<Node>(Const::create(KWVector3<double>(1, 0.5, 0))), "vec3(1, 0.5, 0)"},
        {VarT<Node>(Const::create(std::vector<bool>{true, false})), "bvec2(true, false)"},
        {VarT<Node>(Const::create(std::vector<bool>{true, true, false})), "bvec3(true, true, false)"},
        {VarT<Node>(Const::create(std::vector<int>{1, 2, 3, 4})), "ivec4(1, 2, 3, 4)"},
        {VarT<Node>(Const::create(KWMatrix44Tmpl<double>())), "mat4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)"},
        {VarT<Node>(Const::create(m)), "mat4(1, 0, 0, 0, 5, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(c.node), c.text);
}

TEST(Constants, ReadBack)
{
    VarT<Const> c(Const::create(KWVector3<double>(1, 2, 3)));
    EXPECT_EQ(c->getVec4().w, 1.0);
    EXPECT_EQ(c->getFloat(), 1.0);
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>(
        [] { delete Const::create(std::vector<double>{1, 2, 3, 4, 5}); }, "invalid size"));
    VarT<Const> one(Const::create(std::vector<int>{7}));
    EXPECT_EQ(one->type, TypeInt);
    EXPECT_EQ(one->shape, ShapeScalar);
    std::vector<int> ints;
    VarT<Const>(Const::create(std::vector<double>{1.7, -1.7}))->getData(ints);
    EXPECT_EQ(ints, (std::vector<int>{1, -1}));
    Value mv;
    mv.set(TypeFloat, ShapeMat4);
    VarT<Const> mc(Const::create(mv));
    EXPECT_NE(dynamic_cast<ConstMatrix*>(mc.get()), nullptr);
    EXPECT_TRUE(throwsWith<KWException>([&] { mc->getMat3(); }, "can't cast to mat3"));
    std::vector<double> all;
    mc->getData(all);
    EXPECT_EQ(all.size(), 16u);
    EXPECT_TRUE(throwsWith<KWException>([&] { c->getMat4(); }, "not a matrix"));
}

TEST(Constants, Mat3KeepsItsLayoutThroughValues)
{
    double packed[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
    Value v;
    v.set(TypeFloat, ShapeMat3, packed);
    VarT<Const> c(Const::create(v));
    EXPECT_EQ(text(c), "mat3(1, 4, 7, 2, 5, 8, 3, 6, 10)");
    Value back;
    c->getValue(back);
    EXPECT_EQ(std::memcmp(back.data, v.data, sizeof packed), 0);
    EXPECT_EQ(c->getMat3()(2, 2), 10.0);
}

// The hash identities that the constants fix.
TEST(Hashing, ConstantsHashTheirStoredNumbersOnly)
{
    VarT<Node> two(2.0);
    VarT<Node> four(Const::create(KWVector4<double>(2, 2, 2, 2)));
    VarT<Node> intTwo(2);
    EXPECT_EQ(two.hash(), four.hash());
    EXPECT_EQ(two.hash(), intTwo.hash());
    EXPECT_NE(two.hash(), VarT<Node>(3.0).hash());
}

TEST(Hashing, NamesMakeInputsAndConstructorsKeepTheirType)
{
    EXPECT_EQ(uniform("a", ShapeVec4).hash(), uniform("a", ShapeScalar).hash());
    EXPECT_NE(uniform("a").hash(), uniform("b").hash());
    VarT<Node> i = uniform("i", ShapeScalar, TypeInt);
    EXPECT_NE(cast(i, 1, TypeFloat).hash(), cast(i, 1, TypeBool).hash());
    EXPECT_NE(cast(i, 3, TypeFloat).hash(), cast(i, 3, TypeInt).hash());
}

TEST(Inputs, SerialPoolHandsOutTheLastFreedNumber)
{
    int first;
    {
        Uniform a(TypeFloat, ShapeVec4);
        Uniform b(TypeFloat, ShapeVec4);
        first = a->serial();
        EXPECT_EQ(a->name.str(), "_u" + std::to_string(first));
        // Numbers freed by earlier uniforms of the process may come back in
        // any order; two live uniforms never share one.
        EXPECT_NE(b->serial(), first);
        a = Uniform();
        Uniform c(TypeFloat, ShapeScalar);
        EXPECT_EQ(c->serial(), first);
    }
    AttrNode* attr = new AttrNode(TypeFloat, ShapeVec4);
    VarT<Node> keep(attr);
    EXPECT_EQ(attr->name.str(), "_a" + std::to_string(attr->serial()));
}

// In a fresh process, the first default-named uniform is _u1.
TEST(Inputs, FirstUniformOfAProcessIsU1)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Uniform a(TypeFloat, ShapeVec4);
            Uniform b(TypeFloat, ShapeVec4);
            bool ok = a->name == VxString("_u1") && b->name == VxString("_u2");
            a = Uniform();
            AttrNode* n = new AttrNode(TypeFloat, ShapeScalar);
            VarT<Node> keep(n);
            ok = ok && n->name == VxString("_a1");
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Input nodes are made and released on any thread; no two live nodes share
// a serial number.
TEST(Inputs, SerialNumbersStayUniqueAcrossThreads)
{
    constexpr int kThreads = 4;
    constexpr int kNodes = 200;
    std::vector<std::vector<Uniform>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&made, t] {
            for (int i = 0; i < kNodes; ++i) {
                made[static_cast<std::size_t>(t)].emplace_back(TypeFloat, ShapeScalar);
                if (i % 3 == 0)
                    made[static_cast<std::size_t>(t)].pop_back();
            }
        });
    for (auto& th : threads)
        th.join();
    std::set<int> serials;
    std::size_t live = 0;
    for (const auto& list : made)
        for (const auto& u : list) {
            serials.insert(u->serial());
            ++live;
        }
    EXPECT_EQ(serials.size(), live);
}

TEST(Inputs, DomainsAndValues)
{
    Uniform m("", TypeFloat, ShapeScalar, material);
    EXPECT_TRUE(m->name.startsWith("_u"));
    VarT<Node> a(new AttrNode("", TypeFloat, ShapeVec4, builtIn));
    EXPECT_TRUE(a->name.empty());
    EXPECT_STREQ(parameterDomainDescription(scene), "scene");
    EXPECT_STREQ(parameterDomainDescription(static_cast<ParameterDomain>(7)), "scene");
    EXPECT_TRUE(Uniform("b", TypeFloat, ShapeScalar, builtIn)->hasSource());
    EXPECT_FALSE(Uniform("c", TypeFloat, ShapeScalar, light)->hasSource());
    EXPECT_TRUE(throwsWith<KWException>([&] { delete m->clone(); }, "warning: are you sure you want to copy a uniform?!?"));
    Value v;
    ValueVisitor visitor;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(throwsWith<KWException>([&] { m->getValue(v, visitor); },
                                        "InputNodes (uniforms etc) shouldn't be asked for their value"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "InputNodes (uniforms etc) shouldn't be asked for their value:" + m->name.str() + "\n");
}

TEST(Nodes, FrequencyAndDump)
{
    VarT<Node> u = uniform("u");
    VarT<Node> a(new AttrNode("p", TypeFloat, ShapeScalar, material));
    EXPECT_EQ((u + a).frequency(), FrequencyVertex);
    NodeList args{u, a};
    VarT<Node> limited(new Ctor(TypeFloat, ShapeVec2, FrequencyUniform, args));
    EXPECT_EQ(limited->frequency, FrequencyUniform);
    std::ostringstream out;
    VarT<Node>(0.5)->dump(out, 0);
    EXPECT_EQ(out.str(), "0.5 (float c)\n");
    std::ostringstream vec;
    VarT<Node>(Const::create(KWVector3<double>(1, 0, 0)))->dump(vec, 0);
    EXPECT_EQ(vec.str(), "vec3(1, 0, 0) (vec3 c)\n");
}

class CountingOperator : public NodeOperator {
public:
    VarT<Node> eval(const VarT<Node>& h) override
    {
        ++calls[h.get()];
        return apply(h);
    }
    std::map<const Node*, int> calls;
};

TEST(Nodes, RewritingVisitsSharedNodesOnce)
{
    VarT<Node> x = uniform("x");
    VarT<Node> shared = x * x;
    VarT<Node> root = (shared + VarT<Node>(1.0)) * (shared - VarT<Node>(2.0));
    CountingOperator op;
    VarT<Node> r = op(root);
    EXPECT_EQ(r.get(), root.get());
    EXPECT_EQ(op.calls[shared.get()], 1);
}

TEST(Constructors, VectorsFromParts)
{
    VarT<Node> x = uniform("x");
    VarT<Node> y = uniform("y");
    EXPECT_EQ(text(Vec4(x, y)), "vec4(x, y, 0., 1.)");
    EXPECT_EQ(text(Vec4(VarT<Node>(2.0), VarT<Node>(3.0))), "vec4(2, 3, 0, 1)");
    EXPECT_EQ(text(Vec3(x, y)), "vec3(x, y, 0.)");
    VarT<Node> v2 = uniform("v", ShapeVec2);
    EXPECT_EQ(text(Vec3(v2, x)), "vec3(v, x)");
    VarT<Node> c2(Const::create(std::vector<double>{1, 2}));
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { Vec3(c2, c2); }, "two many arguments for vec3"));
    EXPECT_TRUE(throwsWith<KWException>([&] { Vec3(v2, v2); }, "argument mismatch"));
    VarT<Node> v3 = uniform("w", ShapeVec3);
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { Vec3(v3, v2); }, "at most vec4"));
    EXPECT_TRUE(throwsWith<KWException>([&] { Vec4 bad(v3); }, "argument mismatch"));
    VarT<Node> i = uniform("i", ShapeScalar, TypeInt);
    EXPECT_EQ(Ctor::makeWidth(TypeFloat, 1, x).get(), x.get());
    EXPECT_EQ(text(Ctor::makeWidth(TypeFloat, 1, i)), "float(i)");
    EXPECT_EQ(text(Ctor::makeWidth(TypeFloat, 3, x)), "vec3(x, x, x)");
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { Ctor::makeWidth(TypeFloat, 3, v2); }, "x not scalar"));
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { Ctor::makeWidth(TypeFloat, 5, x); }, "invalid size"));
    EXPECT_EQ(text(cast(VarT<Node>(2), 3, TypeFloat)), "vec3(2, 2, 2)");
    EXPECT_TRUE(throwsWith<KWException>([&] { cast(v2, 3, TypeFloat); }, "argument mismatch"));
}

TEST(Selections, SwizzlesFoldAndCheck)
{
    VarT<Node> v3 = uniform("v", ShapeVec3);
    EXPECT_TRUE(throwsWith<KWBadIndexException>([&] { VarT<Node> w = v3.w; }, "selector w out of range"));
    VarT<Node> zz = v3.zz;
    EXPECT_EQ(zz->shape, ShapeVec2);
    EXPECT_EQ(text(zz), "(v).zz");
    EXPECT_TRUE(zz->atomic());
    VarT<Node> c4(Const::create(KWVector4<double>(1, 2, 3, 4)));
    EXPECT_EQ(text(c4.zw), "vec2(3, 4)");
    KWMatrix44Tmpl<double> m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m(r, c) = 10 * r + c;
    VarT<Node> cm(Const::create(m));
    VarT<Node> lower = cm.yzw;
    EXPECT_EQ(lower->shape, ShapeMat3);
    EXPECT_EQ(text(lower), "mat3(11, 21, 31, 12, 22, 32, 13, 23, 33)");
    VarT<Node> ctor = Vec3(uniform("a"), uniform("b"));
    EXPECT_FALSE(VarT<Node>(ctor.x)->atomic());
}

TEST(Selections, SelectAndReplace)
{
    VarT<Node> v3 = uniform("v", ShapeVec3);
    EXPECT_EQ(v3.select(0, 3).get(), v3.get());
    EXPECT_EQ(text(v3.select(1, 2)), "(v).yz");
    EXPECT_THROW(v3.select(1, 3), KWBadIndexException);
    EXPECT_THROW(v3.select(-1, 1), KWIllegalArgumentException);
    VarT<Node> v2 = uniform("t", ShapeVec2);
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { v3.replace(3, v2); }, "invalid size"));
    VarT<Node> same = uniform("s", ShapeVec3);
    EXPECT_EQ(v3.replace(0, same).get(), same.get());
    VarT<Node> u = uniform("u", ShapeVec4);
    VarT<Node> r;
    r = r.replace(1, u.xy);
    EXPECT_EQ(text(r), "vec3(0., (u).xy)");
    r = r.replace(2, u.yz);
    EXPECT_EQ(text(r), "vec4((vec3(0., (u).xy)).xy, (u).yz)");
}

TEST(Constructors, EvaluationChecksItsData)
{
    VarT<Node> x = uniform("x");
    VarT<Node> v = uniform("v", ShapeVec3);
    NodeList tooMuch{v, x};
    VarT<Node> big(new Ctor(TypeFloat, ShapeVec2, FrequencyFragment, tooMuch));
    Value vx, vv, out;
    double one = 1, three[] = {1, 2, 3};
    vx.set(TypeFloat, ShapeScalar, &one);
    vv.set(TypeFloat, ShapeVec3, three);
    EXPECT_TRUE(throwsWith<KWException>([&] { big->computeValue({vv, vx}, out); }, "too much data for constructor"));
    NodeList tooLittle{x};
    VarT<Node> small(new Ctor(TypeFloat, ShapeVec2, FrequencyFragment, tooLittle));
    EXPECT_TRUE(throwsWith<KWException>([&] { small->computeValue({vx}, out); }, "too little data for constructor"));
}

TEST(Varyings, PerVertexCopiesOnlyPerFragmentNodes)
{
    VarT<Node> a(new AttrNode("p", TypeFloat, ShapeScalar, material));
    VarT<Node> vertexOnly = a + VarT<Node>(1.0);
    EXPECT_EQ(perVertex(vertexOnly).get(), vertexOnly.get());
    VarT<Node> fragment = (a * a).setName("sq");
    ASSERT_EQ(fragment->frequency, FrequencyFragment);
    VarT<Node> copy = perVertex(fragment);
    EXPECT_NE(copy.get(), fragment.get());
    EXPECT_EQ(copy->frequency, FrequencyVertex);
    EXPECT_EQ(copy->maxFrequency, FrequencyVertex);
    EXPECT_EQ(copy->name.str(), "sq");
    EXPECT_EQ(fragment->frequency, FrequencyFragment);
}

} // namespace
