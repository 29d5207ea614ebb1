// The object data stream: tokens, doubles with their hex image, objects by
// id, the outline record, and the refusal of broken streams.

#include <Vantrix/VxDataStream.h>
#include <Vantrix/VxOutline.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

namespace vxdatastream_test {

using V2 = KWVector2<double>;

std::string written(double v)
{
    std::ostringstream s;
    VxOutputStream out(s);
    write(out, v);
    return s.str();
}

// Reads one double from the start of text and ignores what follows it; a malformed value leaves by
// exception, which failure() turns into text.
double readDouble(const std::string& text)
{
    std::istringstream s(text);
    VxInputStream in(s);
    double v = 0;
    read(in, v);
    return v;
}

// Runs f and returns the message of the KWException it throws. Other exception types pass through,
// and a quiet run yields a text that no expected message matches.
template <class F>
std::string failure(F&& f)
{
    try {
        f();
    } catch (const KWException& e) {
        return e.message().toUTF8();
    }
    return "no failure";
}

TEST(VxDataStream, DoublesRoundTrip)
{
    // 1.0 has the bits 0x3ff0000000000000, written low byte first, so f0 3f comes last.
    EXPECT_EQ(written(1.0), "1 {000000000000f03f}");
    // The hex image decides the value; the decimal before it is only a note, so 7 is ignored.
    EXPECT_EQ(readDouble("7 {000000000000f03f}"), 1.0);
    EXPECT_EQ(readDouble("1 {00 00 00 00 00 00 f0 3F}"), 1.0);
    for (double v : {1e-5, 1e20, -std::numeric_limits<double>::infinity(), 0.1, -2.5, 1e300, 5e-324}) {
        const std::string text = written(v);
        // Rules out plain decimal notation for large values: 1e300 alone would take 301 digits.
        EXPECT_LT(text.size(), 64u) << text;
        // The annotation is one number token.
        std::istringstream s(text);
        VxInputStream in(s);
        // The reader takes the note as one token, but an exponent form such as 1e-05 splits into
        // three. The second token must therefore already be the brace, for 1e-5 and infinity too.
        const VxString annotation = in.read();
        EXPECT_EQ(in.read().str(), "{") << text;
        EXPECT_EQ(readDouble(text), v) << text;
        (void)annotation;
    }
    // NaN is unequal to itself, so it needs isnan instead of the comparison in the loop.
    const double nan = readDouble(written(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE(std::isnan(nan));
    EXPECT_EQ(written(-std::numeric_limits<double>::infinity()).substr(0, 2), "0 ");
}

TEST(VxDataStream, HexErrors)
{
    // One digit short of the sixteen that eight bytes need.
    EXPECT_EQ(failure([] { readDouble("1 {000000000000f03}"); }), "bad hexadecimal string length");
    // The stray parenthesis is reported together with the digits gathered before it.
    EXPECT_EQ(failure([] { readDouble("1 {0000000000000f03f)"); }),
              "failed to read hexadecimal string \"0000000000000f03f)\"");
    EXPECT_EQ(failure([] { readDouble("1 (0000)"); }), "expected \"{\", got \"(\"");
}

TEST(VxDataStream, TokensAndSeparators)
{
    std::istringstream s("vec2(1.5{ end_VxOutline 1e-05");
    VxInputStream in(s);
    // A word keeps its digits and underscores, while a number stops before the e, so 1e-05 comes
    // out as three tokens. The empty token marks the end of the stream.
    for (const char* t : {"vec2", "(", "1.5", "{", "end_VxOutline", "1", "e", "-05", ""})
        EXPECT_EQ(in.read().str(), t);

    std::ostringstream o;
    VxOutputStream out(o);
    // The writer puts a space between words and numbers, none before a quoted string and none at
    // the start of a line.
    write(out, 3);
    write(out, "text");
    out.token("word");
    write(out, 4);
    out.newline();
    write(out, 5UL);
    EXPECT_EQ(o.str(), "3\"text\" word 4\n5");

    std::istringstream q("  \"a b\" x");
    VxInputStream qin(q);
    VxString text("old");
    read(qin, text);
    EXPECT_EQ(text.str(), "a b");
    std::istringstream eof("\"a b\"  ");
    VxInputStream ein(eof);
    // Something must follow the closing quote: the same string with only blanks after it ends in
    // eof, while the x above lets it pass.
    EXPECT_EQ(failure([&] { read(ein, text); }), "eof");
    std::istringstream noQuote("x");
    VxInputStream nin(noQuote);
    EXPECT_EQ(failure([&] { read(nin, text); }), "expected \"");
    // The read refused for its missing quote left the earlier value alone.
    EXPECT_EQ(text.str(), "a b");
    std::istringstream b("maybe");
    VxInputStream bin(b);
    bool flag = false;
    EXPECT_EQ(failure([&] { read(bin, flag); }), "bad boolean \"maybe\"");
}

TEST(VxDataStream, TwoPointOutline)
{
    VxOutline o;
    o.addPoint(V2(0, 0));
    o.addPoint(V2(1, 2));
    o.addLine(0, 1);
    std::ostringstream s;
    VxOutputStream out(s);
    o.serialize(out);
    // A loop record holds version 2, depth, head edge, closed flag and parent. The loop takes id 1
    // before the edge written inside it takes 2, so the edge list can name that edge by reference.
    // 2.0 is 0x4000000000000000, hence the 40 at the end.
    EXPECT_EQ(s.str(), "VxOutline 1\n"
                       "points\n"
                       "vec2 ( 0 {0000000000000000} 0 {0000000000000000} )\n"
                       "vec2 ( 1 {000000000000f03f} 2 {0000000000000040} )\n"
                       "endpoints\n"
                       "loops\n"
                       "obj 1 VxLoop ( 2 1 obj 2 VxLineEdge ( 0 1 ) false null )\n"
                       "ref 2\n"
                       "endedges\n"
                       "endloops\n"
                       "end_VxOutline\n");

    std::istringstream back(s.str());
    VxInputStream in(back);
    // The class name has to be consumed first, because create starts at the version number.
    in.token("VxOutline");
    std::unique_ptr<VxOutline> copy(VxOutline::create(in));
    ASSERT_EQ(copy->numPoints(), 2);
    EXPECT_EQ(copy->points[1], V2(1, 2));
    ASSERT_EQ(copy->numEdges(), 1);
    ASSERT_EQ(copy->numLoops(), 1);
    EXPECT_EQ(copy->loop(0)->head, copy->edge(0));
    EXPECT_EQ(copy->edge(0)->loop(), copy->loop(0));
    // Looking up id 2 gives the very edge held by the outline, not a copy.
    EXPECT_EQ(in[2], copy->edge(0));
}

TEST(VxDataStream, ClosedLoopWithQuadRoundTrips)
{
    VxOutline o;
    o.addPoint(V2(0, 0));
    o.addPoint(V2(1e-5, 1e20));
    o.addPoint(V2(2, 0));
    o.addQuad(0, 1, 2);
    // Ends at point 0, where the quad began, and this is what closes the loop; nothing else in the
    // test marks it closed.
    o.addLine(2, 0);
    std::ostringstream s;
    VxOutputStream out(s);
    writeObject(out, &o);
    // The added newline checks that readObj skips blank space before the record.
    std::istringstream back("\n" + s.str());
    VxInputStream in(back);
    std::unique_ptr<VxSerializable> read(in.readObj());
    auto* copy = dynamic_cast<VxOutline*>(read.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->points[1], V2(1e-5, 1e20));
    ASSERT_EQ(copy->numEdges(), 2);
    EXPECT_TRUE(copy->loop(0)->closed);
    // In a closed loop the links form a ring: the last edge leads to the first, and the first
    // leads back to the last.
    EXPECT_EQ(copy->edge(1)->nextEdge(), copy->edge(0));
    EXPECT_EQ(copy->edge(0)->prevEdge(), copy->edge(1));
    EXPECT_EQ(static_cast<VxQuadEdge*>(copy->edge(0))->controlIndex(), 1);
}

// Each broken stream fails with its message; whatever it made is freed
// (the address-sanitizer build checks that nothing leaks).
TEST(VxDataStream, BrokenOutlinesAreRefused)
{
    // A valid start with version, two points and the loops keyword, so that each body built on it
    // breaks at the part its case names. The blank line between the points is harmless.
    const std::string head = "1\npoints\nvec2 ( 0 {0000000000000000} 0 {0000000000000000} )\n\n"
                             "vec2 ( 1 {000000000000f03f} 2 {0000000000000040} )\nendpoints\nloops\n";
    struct Case {
        const char* what;
        std::string body;
        std::string message;
    };
    const Case cases[] = {
        {"version", "2\n", "unsupported version 2"},
        {"edge twice",
         head + "obj 1 VxLoop ( 2 1 obj 2 VxLineEdge ( 0 1 ) false null )\nref 2\nref 2\nendedges\nendloops\n"
                "end_VxOutline\n",
         "edge listed twice"},
        {"loop twice",
         head + "obj 1 VxLoop ( 2 1 obj 2 VxLineEdge ( 0 1 ) false null )\nref 2\nendedges\nref 1\nendedges\n"
                "endloops\nend_VxOutline\n",
         "loop listed twice"},
        {"unknown edge", head + "obj 1 VxLoop ( 2 1 null true null )\nref 99\nendedges\nendloops\n", ""},
        {"closed without edges", head + "obj 1 VxLoop ( 1 null true null )\nendedges\nendloops\n", ""},
        {"unknown class", head + "obj 1 VxLoop ( 2 1 obj 3 Blob ( ) false null )\n",
         "don't know how to make a Blob"},
        {"type mismatch", head + "obj 1 VxLoop ( 2 1 obj 2 VxLoop ( 1 null false null ) false null )\n",
         "type mismatch"},
        {"syntax", head + "obj 1 VxLoop ( 2 1 what 2 ) false null )\n", "readObj: syntax error"},
        {"bad boolean", head + "obj 1 VxLoop ( 2 1 obj 2 VxLineEdge ( 0 1 ) maybe null )\n",
         "bad boolean \"maybe\""},
        {"truncated", head + "obj 1 VxLoop ( 2 1 obj 2 VxLineEdge ( 0 1 ) false null )\nref 2\n", "eof"},
        {"end keyword", head + "endloops\nend_VxOutlines\n", "expected \"end_VxOutline\", got \"end_VxOutlines\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream s(c.body);
        VxInputStream in(s);
        bool threw = false;
        try {
            // Only a call that wrongly succeeds returns an outline to delete; the test then fails
            // on threw without leaking as well.
            delete VxOutline::create(in);
        } catch (const KWNullPointerException&) {
            // An unknown edge reference and a closed loop without edges are recognised by this
            // exception type, not by a message.
            threw = true;
            EXPECT_EQ(c.message, "");
        } catch (const KWException& e) {
            threw = true;
            EXPECT_EQ(e.message().toUTF8(), c.message);
        }
        EXPECT_TRUE(threw);
        // The table of ids must be empty after a failure, or it would still point to objects
        // already freed.
        EXPECT_TRUE(in.objects().empty());
    }
}

TEST(VxDataStream, ObjectsByIdAndVersionOneLoops)
{
    VxOutline o;
    o.addPoint(V2(0, 0));
    o.addPoint(V2(1, 0));
    o.addLine(0, 1);
    std::ostringstream s;
    VxOutputStream out(s);
    writeObject(out, o.edge(0));
    // The second write of the same edge gives only a reference, because the stream remembers the
    // id it handed out.
    writeObject(out, o.edge(0));
    writeObject(out, nullptr);
    EXPECT_EQ(s.str(), "obj 1 VxLineEdge ( 0 1 ) ref 1 null");
    std::istringstream back(s.str());
    VxInputStream in(back);
    std::unique_ptr<VxSerializable> first(in.readObj());
    // A reference returns the object already made, so first stays its only owner.
    EXPECT_EQ(in.readObj(), first.get());
    EXPECT_EQ(in.readObj(), nullptr);

    // A version 1 record has no depth field and the loop gets depth 1. The reference to the unused
    // id 77 reads as null here instead of throwing.
    std::istringstream v1("obj 5 VxLoop ( 1 null false null ) ref 77");
    VxInputStream vin(v1);
    std::unique_ptr<VxSerializable> loop(vin.readObj());
    EXPECT_EQ(static_cast<VxLoop*>(loop.get())->depth, 1);
    EXPECT_EQ(vin.readObj(), nullptr);
}

// A loop record's parent item: the loop read joins its parent's children.
TEST(VxDataStream, ALoopReadUnderAParentJoinsItsChildren)
{
    std::istringstream text("obj 1 VxLoop ( 2 0 null true null ) obj 2 VxLoop ( 2 3 null false ref 1 )");
    VxInputStream in(text);
    std::unique_ptr<VxSerializable> outerRead(in.readObj());
    // Must be read after the outer loop and from the same stream, since ref 1 is looked up among
    // the objects read so far.
    std::unique_ptr<VxSerializable> innerRead(in.readObj());
    auto* outer = dynamic_cast<VxLoop*>(outerRead.get());
    auto* inner = dynamic_cast<VxLoop*>(innerRead.get());
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(outer->depth, 0);
    EXPECT_TRUE(outer->closed);
    EXPECT_EQ(outer->parent, nullptr);
    EXPECT_EQ(inner->depth, 3);
    EXPECT_FALSE(inner->closed);
    EXPECT_EQ(inner->parent, outer);
    ASSERT_EQ(outer->children.count(), 1);
    EXPECT_EQ(outer->children[0], inner);
    EXPECT_EQ(inner->head, nullptr); // the head is the outline reader's to set

    // Written back, the parent is a reference to the loop written before.
    std::ostringstream s;
    VxOutputStream out(s);
    writeObject(out, outer);
    // Uses the same output stream as the outer loop; the ids belong to the stream, and so the
    // parent comes out as ref 1.
    writeObject(out, inner);
    EXPECT_EQ(s.str(), "obj 1 VxLoop ( 2 0 null true null ) obj 2 VxLoop ( 2 3 null false ref 1 )");
}

} // namespace vxdatastream_test
