/*
 * Small shading expressions are built here and turned into DOT text by DotGraph, and the text is
 * checked through exact substrings and counts of matches. DotGraph::id supplies the box name of a
 * node, so a test can find the boxes and arrows of the very nodes it built. The DotFileTest cases
 * send whole programs through DotGraph::writeProgram into a temporary directory of their own and
 * inspect the file that results.
 */
#include "ShadingTestSupport.h"

#include <Vantrix/Shading/YDOp.h>
#include <Vantrix/Shading/YDProgram.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace Tintwork;
using shadingtest::uniform;

namespace {

using Var = VarT<Node>;

// The search resumes one character after the last hit, so overlapping matches count too: "aa"
// occurs twice in "aaa".
int count(const std::string& s, const std::string& part)
{
    int n = 0;
    for (std::size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1))
        ++n;
    return n;
}

TEST(DotGraph, BoxesEdgesAndAnonymousConstants)
{
    Var x = uniform("x");
    Var half(0.5);
    DotGraph g;
    g.add((x * x + half) * (x - half) + half);
    std::string t = g.text();
    EXPECT_EQ(t.rfind("digraph tintwork\n{\nnode [shape=Mrecord];\n\n", 0), 0u);
    // One Var used in three places gives three boxes, because a constant is drawn anew for each
    // use instead of being shared like x.
    EXPECT_EQ(count(t, "[label=\"{{float|0.5}}\" fillcolor=\"#e0d0e0\" style=\"filled\"];"), 3);
    EXPECT_NE(t.find("a1 [label="), std::string::npos);
    EXPECT_NE(t.find("a3 [label="), std::string::npos);
    // x * x: one arrow from x to the product.
    std::string xid = DotGraph::id(x).str();
    // This builds a second x * x, so the arrow is found only if equal expressions lead to the same
    // id.
    std::string pid = DotGraph::id(x * x).str();
    EXPECT_EQ(count(t, xid + " -> " + pid + ";"), 1);
    EXPECT_EQ(count(t, xid + " [label=\"{{float|uniform}|x}\""), 1);
    EXPECT_EQ(t.substr(t.size() - 2), "}\n");
}

// Boxes are coloured by frequency; a node used by two others is one box with
// two arrows leaving it.
TEST(DotGraph, ColoursAndSharedInputs)
{
    Var u = uniform("u");
    Var p(new AttrNode("p", TypeFloat, ShapeScalar, material));
    Var sum = u + p;             // per-vertex
    Var product = sum * sum * p; // per-fragment
    Var odd = u * u;
    // The cast forces a frequency by hand, to reach a colour that differs from the other three
    // boxes.
    odd->frequency = static_cast<Frequency>(9);
    DotGraph g;
    g.add(product + odd);
    std::string t = g.text();
    // Returns the line that declares the box of v, or an empty string when there is none, which
    // then fails the colour checks.
    auto box = [&](const Var& v) {
        std::size_t at = t.find(DotGraph::id(v).str() + " [label=");
        return at == std::string::npos ? std::string() : t.substr(at, t.find('\n', at) - at);
    };
    EXPECT_NE(box(u).find("fillcolor=\"#e0d8d0\""), std::string::npos) << box(u);
    EXPECT_NE(box(sum).find("fillcolor=\"#d0e0d0\""), std::string::npos) << box(sum);
    EXPECT_NE(box(product).find("fillcolor=\"#d0d8e0\""), std::string::npos) << box(product);
    EXPECT_NE(box(odd).find("fillcolor=\"#ff8080\""), std::string::npos) << box(odd);
    // p feeds the sum and the outer product: one box, two arrows.
    std::string pid = DotGraph::id(p).str();
    EXPECT_EQ(count(t, pid + " [label="), 1);
    EXPECT_EQ(count(t, pid + " -> "), 2);
    // The sum is used twice by one product: one arrow.
    EXPECT_EQ(count(t, DotGraph::id(sum).str() + " -> "), 1);
}

TEST(DotGraph, LabelCombination)
{
    EXPECT_EQ(combine("vec4", "d").str(), "{vec4|d}");
    EXPECT_EQ(combine(combine("vec4", "d"), "n").str(), "{{vec4|d}|n}");
    EXPECT_EQ(combine("", "n").str(), "n");
    // An empty second part still wraps a compound label in braces, while an empty first part adds
    // none.
    EXPECT_EQ(combine(combine("float", "0.5"), "").str(), "{{float|0.5}}");
    EXPECT_TRUE(combine("", "").empty());
}

class DotFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so the pattern has to be a writable array.
        char pattern[] = "/tmp/dotgraph-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    // A file that can't be opened reads as an empty string.
    static std::string read(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string dir;
};

TEST_F(DotFileTest, ReplacesTheFileAndNeverFollowsALink)
{
    KWPtr<Program> p(new Program());
    p->fragmentProgram.gl_FragColor = uniform("color", ShapeVec4);
    std::string victim = dir + "/victim";
    { std::ofstream(victim) << "keep"; }
    std::string target = dir + "/tintwork.dot";
    ASSERT_EQ(symlink(victim.c_str(), target.c_str()), 0);
    DotGraph::writeProgram(p, KWString(target));
    EXPECT_EQ(read(victim), "keep");
    struct stat st;
    // lstat looks at the entry itself; stat would follow a link and report on the victim.
    ASSERT_EQ(lstat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(read(target).find("|color}"), std::string::npos);

    // A second program replaces the first dump.
    KWPtr<Program> q(new Program());
    q->fragmentProgram.gl_FragColor = uniform("other", ShapeVec4);
    DotGraph::writeProgram(q, KWString(target));
    EXPECT_EQ(read(target).find("|color}"), std::string::npos);
    // The check above would also pass on a missing file, so this one proves that the second dump
    // was written.
    EXPECT_NE(read(target).find("|other}"), std::string::npos);
}

TEST_F(DotFileTest, FailureIsReportedNotThrown)
{
    KWPtr<Program> p(new Program());
    // The directory "missing" is never created, so the file can't be opened.
    std::string target = dir + "/missing/tintwork.dot";
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(DotGraph::writeProgram(p, KWString(target)));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(target), std::string::npos);
    EXPECT_NE(access(target.c_str(), F_OK), 0);
    EXPECT_THROW(DotGraph::writeProgram(KWPtr<Program>(), KWString(target)), KWNullPointerException);
}

} // namespace
