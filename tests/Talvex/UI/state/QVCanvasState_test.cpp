// The canvas's layout record in the project file: its defaults, the
// "canvas" element with "layout" then "activeView", and reading it back
// (other elements ignored).

#include <Talvex/Document/QVProjectFileScopes.h>
#include <Talvex/UI/state/QVCanvasState.h>

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWXMLReadStream.h>
#include <kernwell/KWXMLWriteStream.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace qvcanvasstatetest {

// Hands a "canvas" element to a state, as the document does.
class CanvasParent : public KWSerializer {
public:
    explicit CanvasParent(QVCanvasState& state) : _state(state) {}
    void writeHeader(KWSerializerWriteStream&, bool) override {}
    void writeBody(KWSerializerWriteStream&, bool, bool, bool) override {}
    void markFactoriesForSerialization(KWSerializerWriteStream&, bool) override {}
    // The scope is pushed before any child element arrives, so that the names inside it are
    // resolved to the tag numbers parseElement compares.
    bool parseBegin(KWSerializerReadStream& stream) override
    {
        stream.pushScope(QVCanvasStateScope);
        return true;
    }
    bool parseEnd(KWSerializerReadStream&) override { return true; }
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override
    {
        // The handler is switched on tag 84 alone, after which the state parses the children
        // itself. Other elements are accepted without being handed to anyone.
        if (element.getTag() == 84)
            stream.pushHandler(&_state);
        return true;
    }

private:
    QVCanvasState& _state;
};

// The header call opens the element and the body call fills it, so endElement has to come before
// close to finish the pair. The text is taken from the stream after that.
std::string write(QVCanvasState& state)
{
    std::ostringstream out;
    KWXMLWriteStream stream(out, 5, 0);
    state.writeHeader(stream, false);
    state.writeBody(stream, false, true, true);
    stream.endElement();
    stream.close();
    return out.str();
}

// A failed assertion leaves this helper only, not the test that called it. The test is marked as
// failed, but its later expectations still run on whatever the state holds by then.
void read(const std::string& xml, QVCanvasState& state)
{
    KWXMLReadStream stream(xml.data(), xml.size());
    stream.setVersion(5, 0);
    CanvasParent parent(state);
    stream.pushHandler(&parent);
    ASSERT_TRUE(stream.parse()) << xml;
}

TEST(QVCanvasStateTest, StartsSingleWithTheFirstViewActiveAndCopiesBothFields)
{
    QVCanvasState state;
    EXPECT_EQ(state.getLayout(), 1u);
    EXPECT_EQ(state.getActiveView(), 0u);
    state.setLayout(6);
    state.setActiveView(2);
    const QVCanvasState copy(state);
    EXPECT_EQ(copy.getLayout(), 6u);
    EXPECT_EQ(copy.getActiveView(), 2u);
}

TEST(QVCanvasStateTest, WritesLayoutThenActiveViewAndReadsThemBack)
{
    QVCanvasState state;
    state.setLayout(7);
    state.setActiveView(3);
    const std::string text = write(state);
    const std::size_t canvas = text.find("<canvas>"), layout = text.find("<layout>7</layout>"),
                      active = text.find("<activeView>3</activeView>"), end = text.find("</canvas>");
    // Presence is checked before order because npos is the largest size_t. With a missing end tag,
    // the last comparison below would otherwise pass.
    ASSERT_NE(canvas, std::string::npos) << text;
    ASSERT_NE(layout, std::string::npos) << text;
    ASSERT_NE(active, std::string::npos) << text;
    ASSERT_NE(end, std::string::npos) << text;
    EXPECT_LT(canvas, layout);
    EXPECT_LT(layout, active) << "layout comes first";
    EXPECT_LT(active, end);

    QVCanvasState copy;
    read(text, copy);
    EXPECT_EQ(copy.getLayout(), 7u);
    EXPECT_EQ(copy.getActiveView(), 3u);

    // Elements it does not know are passed over; a missing one keeps its value.
    QVCanvasState other;
    // The view is set to 1, not left at its default 0, so that the last check can tell a kept
    // value from a reset one.
    other.setActiveView(1);
    read("<canvas><zoom>2</zoom><layout>4</layout></canvas>", other);
    EXPECT_EQ(other.getLayout(), 4u);
    EXPECT_EQ(other.getActiveView(), 1u);
}

} // namespace qvcanvasstatetest
