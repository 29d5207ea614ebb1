/*
 * Checks a shading node library through its public calls: shape and type tables, typed values,
 * constants, hashing, input serial numbers, constructors, selections, rewriting and evaluation.
 * The tests build small graphs from uniforms, attributes and constants, then compare the generated
 * text, hash, frequency, stored numbers or raised exception with fixed expectations. Serial
 * numbers are state shared by the whole process, so the tests on them either compare with a number
 * read moments before or start a fresh process. Evaluation passes results through a visitor that
 * remembers values by node, and rewriting passes nodes through an operator whose eval and apply
 * call each other down the graph.
 */
#include "ShadingTestSupport.h"

#include <Vantrix/Shading/YDFunc.h>
#include <Vantrix/Shading/YDOp.h>
#include <Vantrix/Shading/YDProgram.h>

#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWMatrix33Tmpl.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KWVector4.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <thread>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>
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
    // A sampler holds no numbers, so its size is -1 rather than 0, which belongs to void.
    EXPECT_EQ(shapeGetSize(ShapeSampler2D), -1);
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([] { shapeGetSize(static_cast<Shape>(14)); }, "unknown shape"));
    EXPECT_EQ(shapeVector(1), ShapeScalar);
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([] { shapeVector(5); }, "invalid size"));
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([] { shapeMatrix(1); }, "invalid size"));
    // The shadow flag is accepted with the cube target only; the 2D target is valid without it and
    // refused with it.
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([] { shapeTexture(Rasterine::GLenums::kTexture2D, true); }, "invalid target"));
    EXPECT_EQ(shapeTexture(Rasterine::GLenums::kTextureCubeMap, true), ShapeSamplerCubeShadow);
    // The type shows up as a prefix, b for bool and i for int, while a sampler's name ignores the
    // type altogether.
    EXPECT_EQ(shapeString(ShapeVec3, TypeBool).str(), "bvec3");
    EXPECT_EQ(shapeString(ShapeVec2, TypeInt).str(), "ivec2");
    EXPECT_EQ(shapeString(ShapeSampler2DRect, TypeNone).str(), "sampler2DRect");
    EXPECT_TRUE(throwsWith<KWException>([] { shapeString(ShapeMat4, TypeInt); }, "matrices must be float"));
}

TEST(Values, ConversionsAndPrinting)
{
    // The NaN is converted to bool only. Converting it to an integer is undefined in C++, so the
    // integer copy below stops after two elements.
    double f[] = {2.9, -2.9, NAN};
    std::int32_t i[2];
    copyData(TypeFloat, f, TypeInt, i, 2);
    // Conversion to int cuts toward zero: 2.9 gives 2 and -2.9 gives -2, not -3.
    EXPECT_EQ(i[0], 2);
    EXPECT_EQ(i[1], -2);
    unsigned char b;
    copyData(TypeFloat, f + 2, TypeBool, &b, 1);
    // NaN does not compare equal to zero, so it counts as true.
    EXPECT_EQ(b, 1);
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { copyData(TypeNone, f, TypeInt, i, 1); }, "no type"));

    Value empty;
    EXPECT_EQ(empty.repr().str(), "void(NULL)");
    EXPECT_FALSE(empty.exists());

    std::int32_t ints[] = {1, 2};
    Value v;
    // The last argument is the type of the source data; the elements are converted to the value's
    // own type, float, while being stored.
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
    // clear() leaves the cached hash standing, so code that reuses a cleared value must not take
    // that hash as describing its new content; resetHash() puts it back to -1.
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
    // The second result for the same node is dropped without an error. A node reached along
    // several paths therefore keeps one value for the visitor's lifetime.
    visitor.addResult(u.get(), one);
    visitor.addResult(u.get(), two);
    ASSERT_TRUE(visitor.alreadyComputed(u.get(), out));
    EXPECT_EQ(out.elementAsDouble(0), 1.0);
}

// Literal text of constants, as generated code writes it.
TEST(Constants, LiteralText)
{
    // A default matrix is the identity, so the single 5 reveals the order of the literal: it comes
    // fifth, right after the four rows of the first column.
    KWMatrix44Tmpl<double> m;
    m(0, 1) = 5; // row 0, column 1: second column's first element
    // A lone float carries a decimal point, as in "3.", so that shader code reads it as a float
    // and not an int. Inside a vec or mat the constructor converts, and whole numbers go without
    // the point. Numbers print with six significant digits, so 1/3 becomes 0.333333.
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
    // A constant made from a three-component vector reads back with w = 1, unlike one made from a
    // Value, whose absent components are 0.
    EXPECT_EQ(c->getVec4().w, 1.0);
    EXPECT_EQ(c->getFloat(), 1.0);
    // create returns a raw pointer that the caller owns; the delete would release the node if the
    // call returned instead of throwing.
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>(
        [] { delete Const::create(std::vector<double>{1, 2, 3, 4, 5}); }, "invalid size"));
    // A list of one element becomes a scalar, not a vector of width 1.
    VarT<Const> one(Const::create(std::vector<int>{7}));
    EXPECT_EQ(one->type, TypeInt);
    EXPECT_EQ(one->shape, ShapeScalar);
    std::vector<int> ints;
    VarT<Const>(Const::create(std::vector<double>{1.7, -1.7}))->getData(ints);
    EXPECT_EQ(ints, (std::vector<int>{1, -1}));
    Value mv;
    // Without source data the elements are zero; the shape alone makes create choose the matrix
    // class.
    mv.set(TypeFloat, ShapeMat4);
    VarT<Const> mc(Const::create(mv));
    EXPECT_NE(dynamic_cast<ConstMatrix*>(mc.get()), nullptr);
    // A matrix constant is read only at its own size; it is neither cropped nor padded.
    EXPECT_TRUE(throwsWith<KWException>([&] { mc->getMat3(); }, "can't cast to mat3"));
    std::vector<double> all;
    mc->getData(all);
    EXPECT_EQ(all.size(), 16u);
    EXPECT_TRUE(throwsWith<KWException>([&] { c->getMat4(); }, "not a matrix"));
}

TEST(Constants, Mat3KeepsItsLayoutThroughValues)
{
    // Values hold a matrix row by row, while the literal is written column by column. The 4 at
    // index 3 is row 1, column 0, so it comes second in the text.
    double packed[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
    Value v;
    v.set(TypeFloat, ShapeMat3, packed);
    VarT<Const> c(Const::create(v));
    EXPECT_EQ(text(c), "mat3(1, 4, 7, 2, 5, 8, 3, 6, 10)");
    Value back;
    c->getValue(back);
    // Comparing bytes shows that the trip through a constant transposes back exactly, with no
    // rounding.
    EXPECT_EQ(std::memcmp(back.data, v.data, sizeof packed), 0);
    EXPECT_EQ(c->getMat3()(2, 2), 10.0);
}

// The hash identities that the constants fix.
TEST(Hashing, ConstantsHashTheirStoredNumbersOnly)
{
    VarT<Node> two(2.0);
    // A scalar literal is spread over all four stored components, so 2.0 stores the same numbers
    // as the vector (2, 2, 2, 2). Neither shape nor type enters the hash, hence the int 2 matches
    // as well.
    VarT<Node> four(Const::create(KWVector4<double>(2, 2, 2, 2)));
    VarT<Node> intTwo(2);
    EXPECT_EQ(two.hash(), four.hash());
    EXPECT_EQ(two.hash(), intTwo.hash());
    EXPECT_NE(two.hash(), VarT<Node>(3.0).hash());
}

TEST(Hashing, NamesMakeInputsAndConstructorsKeepTheirType)
{
    // An input is hashed by its name and not by its shape, so equal hashes do not prove that two
    // inputs are interchangeable.
    EXPECT_EQ(uniform("a", ShapeVec4).hash(), uniform("a", ShapeScalar).hash());
    EXPECT_NE(uniform("a").hash(), uniform("b").hash());
    VarT<Node> i = uniform("i", ShapeScalar, TypeInt);
    // For a cast the target type does enter the hash, at width 1 and at width 3 alike, because the
    // same input gives different code.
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
        // Emptying the handle drops the last reference to the first node, which gives its number
        // back; the next uniform must receive that very number.
        a = Uniform();
        Uniform c(TypeFloat, ShapeScalar);
        EXPECT_EQ(c->serial(), first);
    }
    // The handle takes over the new node, so the raw pointer stays valid only as long as the
    // handle lives.
    AttrNode* attr = new AttrNode(TypeFloat, ShapeVec4);
    VarT<Node> keep(attr);
    EXPECT_EQ(attr->name.str(), "_a" + std::to_string(attr->serial()));
}

// A uniform made from an empty source handle is refused before it draws a
// serial number: the number freed last is still the next one handed out.
TEST(Inputs, UniformFromAnEmptySourceIsRefused)
{
    int freed;
    {
        // The end of this scope releases the uniform and puts its number on top of the pool.
        Uniform a(TypeFloat, ShapeScalar);
        freed = a->serial();
    }
    EXPECT_THROW(UniformNode("fromNothing", VarT<Node>()), KWNullPointerException);
    EXPECT_THROW(UniformNode("", VarT<Node>()), KWNullPointerException);
    // A refused constructor that held on to a number would leave a different one on top of the
    // pool here.
    Uniform next(TypeFloat, ShapeScalar);
    EXPECT_EQ(next->serial(), freed);
}

// In a fresh process, the first default-named uniform is _u1.
TEST(Inputs, FirstUniformOfAProcessIsU1)
{
    // The threadsafe style runs the statement in a newly started copy of the test program, where
    // no other test has drawn numbers. Uniforms and attributes count apart: after _u1 and _u2 the
    // first attribute is still _a1.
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
    // The outer list gets its full size before any thread starts, so its elements never move, and
    // each thread touches only its own inner list. What the threads share through the library is
    // the supply of serial numbers.
    std::vector<std::vector<Uniform>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&made, t] {
            for (int i = 0; i < kNodes; ++i) {
                made[static_cast<std::size_t>(t)].emplace_back(TypeFloat, ShapeScalar);
                // Dropping every third node returns numbers while other threads are drawing them.
                // Of 200 nodes each thread drops 67 and keeps 133, so 532 are live at the end.
                if (i % 3 == 0)
                    made[static_cast<std::size_t>(t)].pop_back();
            }
        });
    // The lists may be read only after every thread has finished writing.
    for (auto& th : threads)
        th.join();
    std::set<int> serials;
    std::size_t live = 0;
    for (const auto& list : made)
        for (const auto& u : list) {
            serials.insert(u->serial());
            ++live;
        }
    // A set keeps equal numbers once, so the two counts agree only if no number is shared.
    EXPECT_EQ(serials.size(), live);
}

TEST(Inputs, DomainsAndValues)
{
    Uniform m("", TypeFloat, ShapeScalar, material);
    EXPECT_TRUE(m->name.startsWith("_u"));
    VarT<Node> a(new AttrNode("", TypeFloat, ShapeVec4, builtIn));
    EXPECT_TRUE(a->name.empty());
    EXPECT_STREQ(parameterDomainDescription(scene), "scene");
    // The number 7 gets the scene text instead of an error, so the description cannot be used to
    // detect a bad domain.
    EXPECT_STREQ(parameterDomainDescription(static_cast<ParameterDomain>(7)), "scene");
    // A built-in uniform counts as having a source although none was given; one in the light
    // domain does not.
    EXPECT_TRUE(Uniform("b", TypeFloat, ShapeScalar, builtIn)->hasSource());
    EXPECT_FALSE(Uniform("c", TypeFloat, ShapeScalar, light)->hasSource());
    // Copying a uniform always raises here, whereas an attribute can be cloned, as
    // AttributeClonesDrawNoSerial shows.
    EXPECT_TRUE(throwsWith<KWException>([&] { delete m->clone(); }, "warning: are you sure you want to copy a uniform?!?"));
    Value v;
    ValueVisitor visitor;
    // The capture must begin before the call, because the message goes to standard output before
    // the exception leaves. Only the printed form is followed by the name of the node.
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
    // The sum takes the higher frequency of its two inputs. It can stay per vertex because
    // interpolating a sum of this kind gives the same result as summing interpolated inputs.
    EXPECT_EQ((u + a).frequency(), FrequencyVertex);
    NodeList args{u, a};
    // The frequency argument is an upper limit: an attribute input would make this node per
    // vertex, but the limit holds it at uniform.
    VarT<Node> limited(new Ctor(TypeFloat, ShapeVec2, FrequencyUniform, args));
    EXPECT_EQ(limited->frequency, FrequencyUniform);
    std::ostringstream out;
    // A dump line is the text, the type and a frequency letter, c for constant; the second
    // argument is the indent.
    VarT<Node>(0.5)->dump(out, 0);
    EXPECT_EQ(out.str(), "0.5 (float c)\n");
    std::ostringstream vec;
    VarT<Node>(Const::create(KWVector3<double>(1, 0, 0)))->dump(vec, 0);
    EXPECT_EQ(vec.str(), "vec3(1, 0, 0) (vec3 c)\n");
}

// Counts how often each node reaches eval during a rewrite. The counts are keyed by raw address,
// so the graph must stay alive while they are read.
class CountingOperator : public NodeOperator {
public:
    VarT<Node> eval(const VarT<Node>& h) override
    {
        ++calls[h.get()];
        // apply leads on to the inputs, which come back to eval through this operator; without it
        // only the root would be counted.
        return apply(h);
    }
    std::map<const Node*, int> calls;
};

TEST(Nodes, RewritingVisitsSharedNodesOnce)
{
    VarT<Node> x = uniform("x");
    // Both factors of the root use this node, so a plain walk would reach it twice. The operator
    // remembers its result and calls eval once.
    VarT<Node> shared = x * x;
    VarT<Node> root = (shared + VarT<Node>(1.0)) * (shared - VarT<Node>(2.0));
    CountingOperator op;
    VarT<Node> r = op(root);
    // When no input changes, the original node comes back instead of an equal copy.
    EXPECT_EQ(r.get(), root.get());
    EXPECT_EQ(op.calls[shared.get()], 1);
}

TEST(Constructors, VectorsFromParts)
{
    VarT<Node> x = uniform("x");
    VarT<Node> y = uniform("y");
    // Missing components are filled with 0, except that the fourth becomes 1.
    EXPECT_EQ(text(Vec4(x, y)), "vec4(x, y, 0., 1.)");
    // With constants only, the constructor folds into one constant vector, which is why the points
    // after the numbers disappear.
    EXPECT_EQ(text(Vec4(VarT<Node>(2.0), VarT<Node>(3.0))), "vec4(2, 3, 0, 1)");
    EXPECT_EQ(text(Vec3(x, y)), "vec3(x, y, 0.)");
    VarT<Node> v2 = uniform("v", ShapeVec2);
    EXPECT_EQ(text(Vec3(v2, x)), "vec3(v, x)");
    VarT<Node> c2(Const::create(std::vector<double>{1, 2}));
    // Which error appears depends on the arguments: four constant numbers for a vec3 fail while
    // folding, two non-constant vec2 fail the width check, and a total of 3 + 2 = 5 breaks the
    // vec4 limit before the vec3 width is compared.
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { Vec3(c2, c2); }, "two many arguments for vec3"));
    EXPECT_TRUE(throwsWith<KWException>([&] { Vec3(v2, v2); }, "argument mismatch"));
    VarT<Node> v3 = uniform("w", ShapeVec3);
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { Vec3(v3, v2); }, "at most vec4"));
    // The variable name is needed: the statement Vec4(v3); would declare a new variable v3 rather
    // than build a vector from the existing one.
    EXPECT_TRUE(throwsWith<KWException>([&] { Vec4 bad(v3); }, "argument mismatch"));
    VarT<Node> i = uniform("i", ShapeScalar, TypeInt);
    // Type and width already fit, so no node is made; the int input below needs a conversion, and
    // width 3 repeats the scalar.
    EXPECT_EQ(Ctor::makeWidth(TypeFloat, 1, x).get(), x.get());
    EXPECT_EQ(text(Ctor::makeWidth(TypeFloat, 1, i)), "float(i)");
    EXPECT_EQ(text(Ctor::makeWidth(TypeFloat, 3, x)), "vec3(x, x, x)");
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { Ctor::makeWidth(TypeFloat, 3, v2); }, "x not scalar"));
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { Ctor::makeWidth(TypeFloat, 5, x); }, "invalid size"));
    EXPECT_EQ(text(cast(VarT<Node>(2), 3, TypeFloat)), "vec3(2, 2, 2)");
    // Only a scalar can be spread to a larger width; a vec2 is not padded to three.
    EXPECT_TRUE(throwsWith<KWException>([&] { cast(v2, 3, TypeFloat); }, "argument mismatch"));
}

TEST(Selections, SwizzlesFoldAndCheck)
{
    VarT<Node> v3 = uniform("v", ShapeVec3);
    // The letter w needs a source of width 4, and this one has 3.
    EXPECT_TRUE(throwsWith<KWBadIndexException>([&] { VarT<Node> w = v3.w; }, "selector w out of range"));
    VarT<Node> zz = v3.zz;
    EXPECT_EQ(zz->shape, ShapeVec2);
    EXPECT_EQ(text(zz), "(v).zz");
    EXPECT_TRUE(zz->atomic());
    VarT<Node> c4(Const::create(KWVector4<double>(1, 2, 3, 4)));
    // Selecting from a constant yields a new constant, so no selection appears in the text.
    EXPECT_EQ(text(c4.zw), "vec2(3, 4)");
    KWMatrix44Tmpl<double> m;
    // Every element spells its own place, tens for the row and units for the column: m(2, 3) is
    // 23.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m(r, c) = 10 * r + c;
    VarT<Node> cm(Const::create(m));
    // On a matrix the selection applies to rows and columns together, so yzw keeps indices 1 to 3
    // of both. Written by columns this gives 11, 21, 31 first.
    VarT<Node> lower = cm.yzw;
    EXPECT_EQ(lower->shape, ShapeMat3);
    EXPECT_EQ(text(lower), "mat3(11, 21, 31, 12, 22, 32, 13, 23, 33)");
    VarT<Node> ctor = Vec3(uniform("a"), uniform("b"));
    // A selection is as atomic as its source: that of a plain input is, that of a constructor is
    // not.
    EXPECT_FALSE(VarT<Node>(ctor.x)->atomic());
}

TEST(Selections, SelectAndReplace)
{
    VarT<Node> v3 = uniform("v", ShapeVec3);
    // The arguments are start and count. Taking the full width returns the node itself.
    EXPECT_EQ(v3.select(0, 3).get(), v3.get());
    EXPECT_EQ(text(v3.select(1, 2)), "(v).yz");
    // Start 1 plus count 3 ends at 4, past the width of 3. A negative start raises a different
    // exception type, so callers can tell the two apart.
    EXPECT_THROW(v3.select(1, 3), KWBadIndexException);
    EXPECT_THROW(v3.select(-1, 1), KWIllegalArgumentException);
    VarT<Node> v2 = uniform("t", ShapeVec2);
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { v3.replace(3, v2); }, "invalid size"));
    VarT<Node> same = uniform("s", ShapeVec3);
    // A replacement that covers every component is returned as it is, without a constructor around
    // it.
    EXPECT_EQ(v3.replace(0, same).get(), same.get());
    VarT<Node> u = uniform("u", ShapeVec4);
    VarT<Node> r;
    // An empty handle counts as having no components, so the gap before offset 1 is filled with 0
    // and the result has width 1 + 2 = 3.
    r = r.replace(1, u.xy);
    EXPECT_EQ(text(r), "vec3(0., (u).xy)");
    // Offset 2 plus two components ends at 4, so the vec3 grows to a vec4: its first two
    // components stay, and the third is overwritten.
    r = r.replace(2, u.yz);
    EXPECT_EQ(text(r), "vec4((vec3(0., (u).xy)).xy, (u).yz)");
}

TEST(Constructors, EvaluationChecksItsData)
{
    VarT<Node> x = uniform("x");
    VarT<Node> v = uniform("v", ShapeVec3);
    NodeList tooMuch{v, x};
    // Building the node directly skips the width checks of Vec2 and its kin, so the mismatch comes
    // to light only on evaluation: 3 + 1 numbers for two places.
    VarT<Node> big(new Ctor(TypeFloat, ShapeVec2, FrequencyFragment, tooMuch));
    Value vx, vv, out;
    double one = 1, three[] = {1, 2, 3};
    vx.set(TypeFloat, ShapeScalar, &one);
    vv.set(TypeFloat, ShapeVec3, three);
    EXPECT_TRUE(throwsWith<KWException>([&] { big->computeValue({vv, vx}, out); }, "too much data for constructor"));
    // One scalar is not repeated to fill the vec2 here; spreading is the work of makeWidth.
    NodeList tooLittle{x};
    VarT<Node> small(new Ctor(TypeFloat, ShapeVec2, FrequencyFragment, tooLittle));
    EXPECT_TRUE(throwsWith<KWException>([&] { small->computeValue({vx}, out); }, "too little data for constructor"));
}

TEST(Varyings, PerVertexCopiesOnlyPerFragmentNodes)
{
    VarT<Node> a(new AttrNode("p", TypeFloat, ShapeScalar, material));
    VarT<Node> vertexOnly = a + VarT<Node>(1.0);
    EXPECT_EQ(perVertex(vertexOnly).get(), vertexOnly.get());
    // A product of two interpolated inputs is not linear, so computing it per vertex and
    // interpolating would give another result. It is therefore per fragment, while the sum above
    // stays per vertex.
    VarT<Node> fragment = (a * a).setName("sq");
    ASSERT_EQ(fragment->frequency, FrequencyFragment);
    VarT<Node> copy = perVertex(fragment);
    EXPECT_NE(copy.get(), fragment.get());
    EXPECT_EQ(copy->frequency, FrequencyVertex);
    // The limit is lowered along with the frequency, and on the copy only; other users of the
    // original still get the per-fragment node.
    EXPECT_EQ(copy->maxFrequency, FrequencyVertex);
    EXPECT_EQ(copy->name.str(), "sq");
    EXPECT_EQ(fragment->frequency, FrequencyFragment);
}

} // namespace

namespace {

// Every row of the shape table, and the type sizes.
TEST(Shapes, EveryRowOfTheTables)
{
    // For a matrix the width is the number of columns and the size counts all elements, so mat3
    // has 3 and 9. Scalars are neither vector nor matrix.
    struct Row {
        Shape shape;
        int width;
        int size;
        bool vector;
        bool matrix;
    } rows[] = {
        {ShapeVoid, 0, 0, false, false},          {ShapeScalar, 1, 1, false, false},
        {ShapeVec2, 2, 2, true, false},           {ShapeVec3, 3, 3, true, false},
        {ShapeVec4, 4, 4, true, false},           {ShapeMat2, 2, 4, false, true},
        {ShapeMat3, 3, 9, false, true},           {ShapeMat4, 4, 16, false, true},
        {ShapeSampler1D, -1, -1, false, false},   {ShapeSampler2D, -1, -1, false, false},
        {ShapeSampler3D, -1, -1, false, false},   {ShapeSamplerCube, -1, -1, false, false},
        {ShapeSampler2DRect, -1, -1, false, false}, {ShapeSamplerCubeShadow, -1, -1, false, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(shapeGetWidth(r.shape), r.width) << r.shape;
        EXPECT_EQ(shapeGetSize(r.shape), r.size) << r.shape;
        EXPECT_EQ(shapeIsVector(r.shape), r.vector) << r.shape;
        EXPECT_EQ(shapeIsMatrix(r.shape), r.matrix) << r.shape;
    }
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([] { shapeGetWidth(static_cast<Shape>(-1)); }, "unknown shape"));
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([] { shapeString(static_cast<Shape>(14), TypeFloat); },
                                                       "unknown shape"));

    EXPECT_EQ(typeGetSize(TypeNone), 0);
    EXPECT_EQ(typeGetSize(TypeBool), 1);
    EXPECT_EQ(typeGetSize(TypeInt), 4);
    EXPECT_EQ(typeGetSize(TypeFloat), 8);
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([] { typeGetSize(static_cast<Type>(4)); }, "unknown type"));
    Value bad;
    // The fields are written directly, so the size calls meet a type number that lies outside the
    // known types.
    bad.type = static_cast<Type>(5);
    bad.shape = ShapeScalar;
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { bad.getTypeSize(); }, "unknown type"));
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { bad.getAllocSize(); }, "unknown type"));

    // The shape numbers of scalar to vec4 equal their widths, so reordering these enumerators
    // would break this conversion.
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(shapeVector(n), static_cast<Shape>(n));
    EXPECT_EQ(shapeMatrix(2), ShapeMat2);
    EXPECT_EQ(shapeMatrix(3), ShapeMat3);
    EXPECT_EQ(shapeMatrix(4), ShapeMat4);
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([] { shapeVector(0); }, "invalid size"));
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([] { shapeMatrix(5); }, "invalid size"));
}

TEST(Shapes, TextureTargetsAndTypeNames)
{
    struct Target {
        unsigned target;
        bool shadow;
        Shape shape; // ShapeVoid: refused
    } targets[] = {
        {0x0DE0, false, ShapeSampler1D},      {0x0DE1, false, ShapeSampler2D},
        {0x806F, false, ShapeSampler3D},      {0x8513, false, ShapeSamplerCube},
        {0x84F5, false, ShapeSampler2DRect},  {0x8513, true, ShapeSamplerCubeShadow},
        {0x0DE0, true, ShapeVoid},            {0x806F, true, ShapeVoid},
        {0x84F5, true, ShapeVoid},            {0x1234, false, ShapeVoid},
    };
    for (const Target& t : targets) {
        if (t.shape == ShapeVoid)
            EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { shapeTexture(t.target, t.shadow); },
                                                               "invalid target"))
                << t.target;
        else
            EXPECT_EQ(shapeTexture(t.target, t.shadow), t.shape) << t.target;
    }

    struct Name {
        Shape shape;
        Type type;
        const char* text;
    } names[] = {
        {ShapeVoid, TypeNone, "void"},          {ShapeScalar, TypeBool, "bool"},
        {ShapeScalar, TypeInt, "int"},          {ShapeScalar, TypeFloat, "float"},
        {ShapeVec4, TypeFloat, "vec4"},         {ShapeVec4, TypeBool, "bvec4"},
        {ShapeVec3, TypeInt, "ivec3"},          {ShapeMat2, TypeFloat, "mat2"},
        {ShapeMat3, TypeFloat, "mat3"},         {ShapeSampler1D, TypeInt, "sampler1D"},
        {ShapeSamplerCube, TypeFloat, "samplerCube"}, {ShapeSamplerCubeShadow, TypeNone, "samplerCubeShadow"},
    };
    // Void and the samplers are named by shape alone, so sampler1D with an int type has no prefix.
    for (const Name& n : names)
        EXPECT_EQ(shapeString(n.shape, n.type).str(), n.text);
    // An untyped scalar or vector has no name, and the error no message.
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([] { shapeString(ShapeScalar, TypeNone); }, ""));
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([] { shapeString(ShapeVec2, TypeNone); }, ""));
    EXPECT_TRUE(throwsWith<KWException>([] { shapeString(ShapeMat2, TypeBool); }, "matrices must be float"));
}

TEST(Values, ConversionTable)
{
    // Any nonzero integer is true and is stored as exactly 1, negative numbers included.
    std::int32_t ints[] = {5, 0, -3};
    unsigned char bools[3];
    copyData(TypeInt, ints, TypeBool, bools, 3);
    EXPECT_EQ(bools[0], 1);
    EXPECT_EQ(bools[1], 0);
    EXPECT_EQ(bools[2], 1);
    unsigned char truth[] = {1, 0};
    double d[2];
    copyData(TypeBool, truth, TypeFloat, d, 2);
    EXPECT_EQ(d[0], 1.0);
    EXPECT_EQ(d[1], 0.0);
    std::int32_t fromBool[2];
    copyData(TypeBool, truth, TypeInt, fromBool, 2);
    EXPECT_EQ(fromBool[0], 1);
    EXPECT_EQ(fromBool[1], 0);
    // Negative zero compares equal to zero, so both are false.
    double zeros[] = {0.0, -0.0};
    copyData(TypeFloat, zeros, TypeBool, bools, 2);
    EXPECT_EQ(bools[0], 0);
    EXPECT_EQ(bools[1], 0);
    // A count of 0 or less writes nothing.
    std::int32_t untouched = 42;
    copyData(TypeFloat, d, TypeInt, &untouched, 0);
    copyData(TypeFloat, d, TypeInt, &untouched, -2);
    EXPECT_EQ(untouched, 42);
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { copyData(TypeInt, ints, TypeNone, d, 1); }, "no type"));
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>(
        [&] { copyData(static_cast<Type>(4), ints, TypeInt, &untouched, 1); }, "unknown type"));
    // The unknown type is refused before anything is written, so the target keeps its old content.
    EXPECT_EQ(untouched, 42);

    // Integers given for float elements, read back as truth values.
    std::int32_t one2[] = {1, 2};
    Value v;
    v.set(TypeFloat, ShapeVec2, one2, TypeInt);
    unsigned char asBools[2] = {7, 7};
    v.get(TypeBool, asBools);
    EXPECT_EQ(asBools[0], 1);
    EXPECT_EQ(asBools[1], 1);
    // The size follows the stored type, not the source: two floats of 8 bytes each, although the
    // input was 4-byte integers.
    EXPECT_EQ(v.getAllocSize(), 16);
    // Setting a shape without data gives zeroed elements and a hash of -1, which means not
    // computed.
    v.set(TypeInt, ShapeVec3);
    EXPECT_EQ(v.cachedHash, -1);
    EXPECT_EQ(v.repr().str(), "ivec3(0,0,0)");
}

TEST(Values, PrintedFormsHashesAndTruth)
{
    std::int32_t seven = 7;
    Value i;
    i.set(TypeInt, ShapeScalar, &seven);
    EXPECT_EQ(i.repr().str(), "int(7)");
    unsigned char tf[] = {1, 0};
    Value b;
    b.set(TypeBool, ShapeVec2, tf);
    EXPECT_EQ(b.repr().str(), "bvec2(1,0)");

    // (type + 137·a)·5393 + shape over the bytes taken as signed numbers.
    i.computeHash();
    // The bytes are 7, 0, 0, 0 and a grows as 13·a + byte, so a = 7·2197 = 15379. Then (2 +
    // 137·15379)·5393 + 1 = 11362646526, with 2 for int and 1 for scalar.
    EXPECT_EQ(i.cachedHash, 11362646526LL);
    double one = 1.0; // bytes 0 0 0 0 0 0 0xF0 0x3F
    Value f;
    f.set(TypeFloat, ShapeScalar, &one);
    f.computeHash();
    // As signed numbers the last two bytes are -16 and 63, so a = -16·13 + 63 = -145 and (3 +
    // 137·-145)·5393 + 1 = -107115765. Reading the bytes as unsigned would change the result.
    EXPECT_EQ(f.cachedHash, -107115765LL);
    // A copy carries the cached hash along, and resetting it in the copy does not compute a new
    // one.
    Value copy = f;
    EXPECT_EQ(copy.cachedHash, f.cachedHash);
    copy.resetHash();
    EXPECT_EQ(copy.cachedHash, -1);

    struct Truth {
        Type type;
        double element;
        bool expected;
    } truths[] = {
        {TypeBool, 1, true}, {TypeBool, 0, false}, {TypeInt, -4, true}, {TypeInt, 0, false},
        {TypeFloat, 0.25, true}, {TypeFloat, -0.0, false}, {TypeFloat, NAN, true},
    };
    for (const Truth& t : truths) {
        Value v;
        // The element is always given as a double and converted to the row's type on the way in,
        // so one table serves all three types.
        v.set(t.type, ShapeScalar, &t.element, TypeFloat);
        EXPECT_EQ(v.asBool(), t.expected) << t.type << " " << t.element;
    }
    // A vector has no single truth value, so even a bool vector is refused.
    EXPECT_TRUE(throwsWith<KWException>([&] { b.asBool(); }, "predicate not scalar"));
    Value odd;
    odd.type = static_cast<Type>(3 + 1);
    odd.shape = ShapeScalar;
    EXPECT_TRUE(throwsWith<KWException>([&] { odd.asBool(); }, "unknown type"));
}

// A library error stops an attached debugger before it is thrown: a process
// traced by its parent raises SIGTRAP, which the tracer sees as a stop. One
// case per way the library raises: a fixed message with its exception type,
// the message of an input node asked for a value on the CPU, and a program
// asked to compile while it has no shader text.
TEST(Errors, StopAnAttachedDebuggerFirst)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"shapeVector(9)", [] { shapeVector(9); }},
        {"uniform value",
         [] {
             Uniform u("askedForItsValue", TypeFloat, ShapeScalar, material);
             Value v;
             u->computeValue({}, v);
         }},
        {"program without shaders",
         [] {
             // Adds nothing to the base class, so the program has no shader text when asked to
             // compile.
             struct Bare : ProgramBase {};
             KWPtr<Bare> bare(new Bare());
             bare->compileShaders();
         }},
    };
    for (const auto& [label, raise] : cases) {
        SCOPED_TRACE(label);
        // The exit code tells where a case failed. In the traced child, 7 means the exception
        // arrived, 4 that nothing was thrown and 3 that tracing could not start. In the parent, 1
        // means no SIGTRAP stop, 2 that the child did not exit normally and 5 that it exited with
        // another code than 7.
        EXPECT_EXIT(
            {
                pid_t child = fork();
                if (child == 0) {
                    // From here on a signal stops this process and is reported to its parent,
                    // where an untraced process would be killed by SIGTRAP.
                    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
                        _exit(3);
                    try {
                        // The process stops inside this call. The parent resumes it without
                        // passing the signal on, so execution continues to the throw.
                        raise();
                    } catch (const KWException&) {
                        // _exit leaves at once, without running the exit handlers or flushing the
                        // buffers that fork copied from the parent.
                        _exit(7);
                    }
                    _exit(4);
                }
                int status = 0;
                if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status) || WSTOPSIG(status) != SIGTRAP) {
                    // The child may still be stopped or running, so it is ended here rather than
                    // left behind.
                    kill(child, SIGKILL);
                    std::exit(1);
                }
                ptrace(PTRACE_CONT, child, nullptr, nullptr);
                if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
                    std::exit(2);
                std::exit(WEXITSTATUS(status) == 7 ? 0 : 5);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// A node that counts its evaluations.
class CountingNode : public Node {
public:
    // Only a reference to the counter is kept, so the counter must outlive the node and its
    // clones.
    explicit CountingNode(int& counter) : count(counter) { shape = ShapeScalar; }
    VxString repr() const override { return "counted"; }
    VxString description() const override { return "counted"; }
    void computeHash(KWHashWriteStream& out) const override { out.writeValue("counted"); }
    // The list is cleared because a caller may pass one that still holds entries from another
    // node.
    void inputs(NodeList& out) const override { out.clear(); }
    // A node without inputs has nothing to rewrite and returns itself; the cast is needed because
    // handles point to non-const nodes.
    VarT<Node> apply(NodeOperator&) const override { return VarT<Node>(const_cast<CountingNode*>(this)); }
    bool atomic() const override { return true; }
    Node* clone() const override { return new CountingNode(count); }
    void computeValue(const ValueList&, Value& result) const override
    {
        ++count;
        double v = 3;
        result.set(TypeFloat, ShapeScalar, &v);
    }
    int& count;
};

class RenameX : public NodeOperator {
public:
    explicit RenameX(VarT<Node> from, VarT<Node> to) : from(std::move(from)), to(std::move(to)) {}
    // The match is by identity, not by name or hash. The replacement is returned as it is and is
    // not rewritten in turn.
    VarT<Node> eval(const VarT<Node>& h) override { return h.get() == from.get() ? to : apply(h); }
    VarT<Node> from, to;
};

TEST(Nodes, EvaluationRewritingAndHandles)
{
    // A node shared by two parents is evaluated once per visitor.
    int evaluations = 0;
    VarT<Node> shared(new CountingNode(evaluations));
    // The graph reaches the shared node twice, directly and through the product.
    VarT<Node> sum = shared + shared * uniform("k");
    ValueVisitor visitor;
    double k = 2;
    Value kv;
    kv.set(TypeFloat, ShapeScalar, &k);
    NodeList in;
    sum->inputs(in);
    NodeList productInputs;
    in[1]->inputs(productInputs);
    // A uniform raises when asked for its value, so the visitor must hold one beforehand. The path
    // to k runs through the sum's second input, the product, and then the product's second input.
    visitor.addResult(productInputs[1].get(), kv);
    Value r;
    sum->getValue(r, visitor);
    // 3 + 3·2 = 9, with the 3 coming from the counting node and the 2 from k.
    EXPECT_EQ(r.elementAsDouble(0), 9.0);
    EXPECT_EQ(evaluations, 1);

    // A rebuilt node takes the name of the node it replaces.
    VarT<Node> x = uniform("x");
    VarT<Node> y = uniform("y");
    VarT<Node> named = (x + y).setName("total");
    RenameX op(x, uniform("z"));
    VarT<Node> rebuilt = op(named);
    // Had nothing been replaced, the same node would return and the name check below would prove
    // nothing.
    ASSERT_NE(rebuilt.get(), named.get());
    EXPECT_EQ(rebuilt->name.str(), "total");
    EXPECT_EQ(text(rebuilt), "(z + y)");

    // Frequency codes, also of a value outside the enumeration.
    VarT<Node> c(0.5);
    c->frequency = static_cast<Frequency>(7);
    std::ostringstream out;
    c->dump(out, 2);
    EXPECT_EQ(out.str(), "  0.5 (float ?)\n");
    EXPECT_STREQ(frequencyCodeOf(FrequencyUniform), "u");
    EXPECT_STREQ(frequencyCodeOf(FrequencyVertex), "v");
    EXPECT_STREQ(frequencyCodeOf(FrequencyFragment), "f");

    // A node without inputs is constant whatever its limit.
    VarT<Node> empty(new Ctor(TypeFloat, ShapeVec2, FrequencyFragment, NodeList{}));
    EXPECT_EQ(empty->frequency, FrequencyConstant);

    EXPECT_TRUE(throwsWith<KWException>([&] { x->checkType(TypeFloat, ShapeVec2); }, "type mismatch"));
    EXPECT_TRUE(throwsWith<KWException>([&] { x->checkType(TypeInt, ShapeScalar); }, "type mismatch"));
    EXPECT_NO_THROW(x->checkType(TypeFloat, ShapeScalar));
    // Nine elements of 8 bytes each.
    EXPECT_EQ(uniform("m", ShapeMat3).bytes(), 72);

    // Assigning a handle to itself keeps its node.
    VarT<Node> only(new Ctor(TypeFloat, ShapeVec2, FrequencyFragment, NodeList{x, y}));
    VarT<Node>& alias = only;
    // If the old node were released before the new one is taken, this would free the only
    // reference and the text below would read a dead node.
    only = alias;
    EXPECT_EQ(text(only), "vec2(x, y)");
    EXPECT_THROW(VarT<Node>().width(), KWNullPointerException);
}

TEST(Constants, FoldedScalarsFillWithZeros)
{
    Value two;
    double d = 2;
    two.set(TypeFloat, ShapeScalar, &d);
    // Made from a Value, the constant stores the one number and leaves the other three at 0, where
    // the literal 2.0 stores it four times.
    VarT<Const> fromValue(Const::create(two));
    KWVector4<double> v = fromValue->getVec4();
    EXPECT_EQ(v.x, 2.0);
    EXPECT_EQ(v.y, 0.0);
    EXPECT_EQ(v.z, 0.0);
    EXPECT_EQ(v.w, 0.0);
    EXPECT_EQ(text(fromValue), "2.");
    // The literal splats, so the two are different stored numbers.
    EXPECT_NE(VarT<Node>(fromValue).hash(), VarT<Node>(2.0).hash());
    // Adding two constants is computed at once and gives a constant, which the cast below relies
    // on. The result is built the way of a Value, hence the zeros and the hash equal to that of
    // fromValue.
    VarT<Node> folded = VarT<Node>(1.0) + VarT<Node>(1.0);
    EXPECT_EQ(static_cast<const Const*>(folded.get())->getVec2().y, 0.0);
    EXPECT_EQ(VarT<Node>(fromValue).hash(), folded.hash());

    VarT<Const> m(Const::create(KWMatrix44Tmpl<double>()));
    EXPECT_TRUE(throwsWith<KWException>([&] { m->getFloat(); }, "isMatrix"));
    EXPECT_TRUE(throwsWith<KWException>([&] { m->getVec3(); }, "isMatrix"));
    Value m3;
    m3.set(TypeFloat, ShapeMat3);
    VarT<Const> c3(Const::create(m3));
    EXPECT_TRUE(throwsWith<KWException>([&] { c3->getMat4(); }, "can't cast to mat4"));
    EXPECT_TRUE(throwsWith<KWException>([] { VarT<Const>(Const::create(1.0))->getMat3(); }, "not a matrix"));
}

TEST(Inputs, AttributeClonesDrawNoSerial)
{
    VarT<Node> a(new AttrNode("pos", TypeFloat, ShapeVec3, material));
    VarT<Node> copy(a->clone());
    auto* attr = static_cast<AttrNode*>(copy.get());
    // A clone keeps name, domain, frequency and hash but takes no number from the pool; 0 marks
    // that.
    EXPECT_EQ(attr->serial(), 0);
    EXPECT_EQ(copy->name.str(), "pos");
    EXPECT_EQ(attr->domain(), material);
    EXPECT_EQ(copy->frequency, FrequencyVertex);
    EXPECT_EQ(copy.hash(), a.hash());
    EXPECT_EQ(copy->description().str(), "attr");
    EXPECT_EQ(copy->shortDescription().str(), "attr");
    Value v;
    // The value is filled first, so the check below shows that asking an attribute for its value
    // empties it, where a uniform raises instead.
    v.set(TypeFloat, ShapeScalar);
    attr->getValue(v);
    EXPECT_FALSE(v.exists());
}

} // namespace

namespace {

// The 66 selections follow one rule per letter set: the singles, the runs of
// two, three and four, then each letter doubled, tripled and quadrupled.
TEST(Selections, TablesFollowTheLetterSets)
{
    // The count runs on across the three letter sets, so the test also fixes the order of the
    // enumeration, 22 entries per set.
    int number = 0;
    for (const char* set : {"xyzw", "rgba", "stpq"}) {
        std::vector<std::string> texts;
        // Runs of neighbouring letters come first, 4 + 3 + 2 + 1 = 10 of them, then 4·3 = 12
        // repeated ones.
        for (int length = 1; length <= 4; ++length)
            for (int start = 0; start + length <= 4; ++start)
                texts.push_back(std::string(set + start, static_cast<std::size_t>(length)));
        for (int letter = 0; letter < 4; ++letter)
            for (int times = 2; times <= 4; ++times)
                texts.push_back(std::string(static_cast<std::size_t>(times), set[letter]));
        ASSERT_EQ(texts.size(), 22u);
        for (const std::string& t : texts) {
            auto s = static_cast<Selection>(number++);
            EXPECT_EQ(selection_repr(s), t) << number - 1;
            EXPECT_EQ(selection_width(s), static_cast<int>(t.size())) << t;
            std::string digits;
            int highest = 0;
            for (char c : t) {
                // The digit is the letter's place in its own set, so zz, bb and pp share the
                // digits 22 and need a source of width 3.
                int position = static_cast<int>(std::strchr(set, c) - set);
                digits += static_cast<char>('0' + position);
                highest = std::max(highest, position);
            }
            EXPECT_STREQ(selection_digits(s), digits.c_str()) << t;
            EXPECT_EQ(selection_required_width(s), highest + 1) << t;
        }
    }
    EXPECT_STREQ(selection_repr(static_cast<Selection>(66)), "");
    // Numbers on either side of the table, 66 just past it and -1 before it, raise no exception;
    // the width comes back as 0.
    EXPECT_EQ(selection_width(static_cast<Selection>(-1)), 0);
}

TEST(Selections, ReplaceSelfCheckAndFloatHandles)
{
    // The self-check reports by printing to standard error. It builds the vec4 seen in
    // SelectAndReplace and then replaces its first component, which leaves yzw of the old vector.
    testing::internal::CaptureStderr();
    VarBase::testReplace();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vec4((ufoo).w, (vec4((vec3(0., (ufoo).xy)).xy, (ufoo).yz)).yzw)\n");
    VarT<Node> v = uniform("v", ShapeVec4);
    VarT<Node> first = v.select(0, 1);
    EXPECT_EQ(text(first), "(v).x");
    EXPECT_EQ(text(v.replace(3, uniform("s"))), "vec4((v).xyz, s)");
    // Float accepts a float scalar only and checks on construction, so neither a vec4 nor an int
    // gets through. The name is needed here too, as Float(v); would declare v.
    EXPECT_TRUE(throwsWith<KWException>([&] { Float bad(v); }, "type mismatch"));
    EXPECT_TRUE(throwsWith<KWException>([] { Float bad(uniform("i", ShapeScalar, TypeInt)); }, "type mismatch"));
    Float f(uniform("f"));
    EXPECT_EQ(text(f), "f");
    EXPECT_EQ(text(Float(0.25)), "0.25");
    EXPECT_EQ(text(Vec3()), "vec3(0, 0, 0)");
    // Width 2 already fits, but the type does not, so a converting constructor is written around
    // the input.
    EXPECT_EQ(text(Vec2(uniform("i2", ShapeVec2, TypeInt))), "vec2(i2)");
}

} // namespace
