/*
 * Checks the serialiser defaults, the scope stack of the write stream, the XML text that the
 * concrete stream produces, and the splitting of URL paths. The XML tests drive the stream through
 * start, attribute, value and end calls and compare the whole output, tabs and line breaks
 * included. The stream opens and closes the root element itself, so callers only ever handle what
 * is inside it. Calls that would break the element structure have to throw.
 */
#include <kernwell/KWException.h>
#include <kernwell/KWSerializer.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWString.h>
#include <kernwell/KWURL.h>
#include <kernwell/KWXMLWriteStream.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

// Implements only the operations that have no default.
class MinimalSerializer : public KWSerializer {
public:
    // These overrides exist only to make the class concrete; readSignificantWhiteSpace is left to
    // the base.
    void writeHeader(KWSerializerWriteStream&, bool) override {}
    void writeBody(KWSerializerWriteStream&, bool, bool, bool) override {}
    void markFactoriesForSerialization(KWSerializerWriteStream&, bool) override {}
    bool parseBegin(KWSerializerReadStream&) override { return true; }
    bool parseEnd(KWSerializerReadStream&) override { return true; }
    bool parseElement(KWSerializerReadStream&, KWStreamElement&) override { return true; }
};

// A write stream that keeps nothing, to reach the base's defaults.
class NullWriteStream : public KWSerializerWriteStream {
public:
    void startElement(std::uint32_t) override {}
    void endElement() override {}
    void writeBlankLine() override {}
    void close() override {}

protected:
    void writeValueText(std::string_view) override {}
    void writeAttributeText(std::uint32_t, std::string_view) override {}
};

// This is the text in front of the first element for a stream made with version numbers 5 and 10.
const char* const kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qvml version=\"5.10\">\n";

} // namespace

TEST(KWSerializer, readSignificantWhiteSpaceIsFalseUnlessOverridden)
{
    MinimalSerializer serializer;
    // The call goes through the base type, as a caller that knows only KWSerializer would make it.
    EXPECT_FALSE(static_cast<KWSerializer&>(serializer).readSignificantWhiteSpace());
}

TEST(KWSerializerWriteStream, defaultsAndScopeStack)
{
    NullWriteStream stream;
    EXPECT_FALSE(stream.isHashStream());
    stream.reset(); // does nothing, and must not throw
    EXPECT_EQ(stream.getCurrentScope(), nullptr);

    // These are made-up addresses that must never be dereferenced. They serve only as two distinct
    // values to recognise on the stack.
    const auto* outer = reinterpret_cast<const KWScope*>(0x10);
    const auto* inner = reinterpret_cast<const KWScope*>(0x20);
    stream.pushScope(outer);
    stream.pushScope(inner);
    EXPECT_EQ(stream.getScopeDepth(), 2u);
    EXPECT_EQ(stream.getCurrentScope(), inner);
    stream.popScope();
    EXPECT_EQ(stream.getCurrentScope(), outer);
    stream.popScope();
    // Both scopes are gone by now, so one more pop is an error and not a silent no-op.
    EXPECT_THROW(stream.popScope(), KWAssertionException);
}

TEST(KWXMLWriteStream, writesOneElementPerLine)
{
    std::ostringstream out;
    KWXMLWriteStream stream(out, 5, 10);
    EXPECT_FALSE(stream.isHashStream());
    stream.startElement("factory");
    stream.writeAttribute("id", "1");
    stream.writeAttribute("uuid", "A-B");
    // An element ended without a value or a child is written in the short form with "/>".
    stream.endElement();
    stream.writeBlankLine();
    stream.startElement("scene");
    stream.startElement("sceneSettings");
    stream.startElement("width");
    stream.writeValue("1920");
    stream.endElement();
    stream.startElement("description");
    // An empty value is still a value: the element gets a separate end tag on the same line,
    // unlike one with no value at all.
    stream.writeValue("");
    stream.endElement();
    stream.endElement();
    stream.endElement();
    stream.close();
    EXPECT_TRUE(stream.isClosed());

    EXPECT_EQ(out.str(), std::string(kHead) +
        "\t<factory id=\"1\" uuid=\"A-B\"/>\n"
        "\n"
        "\t<scene>\n"
        "\t\t<sceneSettings>\n"
        "\t\t\t<width>1920</width>\n"
        "\t\t\t<description></description>\n"
        "\t\t</sceneSettings>\n"
        "\t</scene>\n"
        "</qvml>\n");
}

TEST(KWXMLWriteStream, closeEndsEveryOpenElementOnce)
{
    std::ostringstream out;
    KWXMLWriteStream stream(out, 1, 2);
    stream.startElement("a");
    stream.startElement("b");
    stream.writeValue("v");
    // Two elements are still open. b holds text, so its end tag follows on the same line, while a
    // holds a child and gets an indented line of its own. The second close must not write the
    // root's end tag again.
    stream.close();
    stream.close();
    EXPECT_EQ(out.str(),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qvml version=\"1.2\">\n\t<a>\n\t\t<b>v</b>\n\t</a>\n</qvml>\n");
    EXPECT_THROW(stream.startElement("c"), KWIOException);
}

TEST(KWXMLWriteStream, escapesMarkupQuotesAndLineBreaks)
{
    struct Case {
        const char* text;
        const char* asValue;
        const char* asAttribute;
    };
    // Quotes and tabs need escaping only in attributes, where an XML parser would end the value or
    // turn the tab into a space. Line breaks are escaped in both places, so that a parser's
    // line-end handling can't alter a "\r". The control character 7 is not allowed in XML 1.0 even
    // as a reference, so U+FFFD takes its place, in UTF-8 the bytes EF BF BD.
    const Case cases[] = {
        {"a < b > c & d", "a &lt; b &gt; c &amp; d", "a &lt; b &gt; c &amp; d"},
        {"say \"hi\" 'there'", "say \"hi\" 'there'", "say &quot;hi&quot; &apos;there&apos;"},
        {"two\nlines\r", "two&#xA;lines&#xD;", "two&#xA;lines&#xD;"},
        {"tab\there", "tab\there", "tab&#x9;here"},
        {"bell\x07", "bell\xEF\xBF\xBD", "bell\xEF\xBF\xBD"},
        {"caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KWXMLWriteStream::escape(KWString(c.text), false), c.asValue) << c.text;
        EXPECT_EQ(KWXMLWriteStream::escape(KWString(c.text), true), c.asAttribute) << c.text;
    }

    std::ostringstream out;
    KWXMLWriteStream stream(out, 5, 10);
    stream.startElement("name");
    stream.writeAttribute("note", "\"<&>\"");
    stream.writeValue("R&D <1>\nnext");
    stream.endElement();
    stream.close();
    // The same rules must apply when text passes through the stream, not just through escape
    // itself.
    EXPECT_NE(out.str().find("\t<name note=\"&quot;&lt;&amp;&gt;&quot;\">R&amp;D &lt;1&gt;&#xA;next</name>\n"),
        std::string::npos)
        << out.str();
}

TEST(KWXMLWriteStream, destroyingWithoutCloseWritesNothingFurther)
{
    std::ostringstream out;
    std::string written;
    {
        auto stream = std::make_unique<KWXMLWriteStream>(out, 5, 10);
        // A scope is deliberately left on the stack, so the stream is destroyed with both scopes
        // and elements still open.
        stream->pushScope(nullptr);
        stream->startElement("scene");
        stream->startElement("child");
        stream->endElement();
        stream->startElement("pending");
        // The start tag of "pending" is held back, because whether it ends in ">" or "/>" depends
        // on what follows. The text so far therefore stops after the child, and destruction must
        // not add the held tag or any end tags.
        stream->writeAttribute("id", "7");
        written = out.str();
        stream.reset();
    }
    EXPECT_EQ(out.str(), written);
    EXPECT_EQ(written, std::string(kHead) + "\t<scene>\n\t\t<child/>\n");
}

TEST(KWXMLWriteStream, misuseOfTheElementStructureThrows)
{
    std::ostringstream out;
    KWXMLWriteStream stream(out, 5, 10);
    EXPECT_THROW(stream.endElement(), KWIllegalArgumentException); // the root is the stream's
    EXPECT_THROW(stream.writeValue("loose"), KWIllegalArgumentException);
    EXPECT_THROW(stream.startElement(""), KWIllegalArgumentException);
    stream.startElement("a");
    stream.writeAttribute("x", "1");
    // A repeated attribute name would make the XML ill-formed.
    EXPECT_THROW(stream.writeAttribute("x", "2"), KWIllegalArgumentException);
    stream.writeValue("text");
    // An element holds either text or children, not both. The refused call leaves "a" open, and it
    // can still be ended normally.
    EXPECT_THROW(stream.startElement("child"), KWIllegalArgumentException);
    stream.endElement();
    stream.startElement("b");
    stream.startElement("c");
    stream.endElement();
    // "b" already has a child, so its start tag is finished and can take no more attributes.
    EXPECT_THROW(stream.writeAttribute("late", "1"), KWIllegalArgumentException);
}

TEST(KWXMLWriteStream, writesToAFileURL)
{
    // The process id in the name keeps test processes running at the same time from sharing a
    // file.
    const std::string path = "/tmp/plexa_xmlwrite_" + std::to_string(::getpid()) + ".qvml";
    const KWURL url{KWString(path)};
    {
        KWXMLWriteStream stream(url, 5, 10);
        EXPECT_EQ(stream.getURL(), url);
        stream.startElement("width");
        stream.writeValue("1920");
        stream.endElement();
        // The stream is closed and destroyed before the file is read back, so nothing can remain
        // in a buffer.
        stream.close();
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), std::string(kHead) + "\t<width>1920</width>\n</qvml>\n");
    std::remove(path.c_str());

    // A file that can't be opened is reported by the constructor, not by the first write.
    EXPECT_THROW(KWXMLWriteStream(KWURL(KWString("/nonexistent-folder/x.qvml")), 5, 10), KWIOException);
}

TEST(KWURL, filenameAndContainingFolder)
{
    struct Case {
        const char* path;
        const char* filename;
        const char* folder;
    };
    // A trailing slash is ignored, so "/a/b/" gives "b" in "/a". A file directly below the root
    // has the folder "/", while the root itself and a bare name have an empty one.
    const Case cases[] = {
        {"/a/b/clip.mov", "clip.mov", "/a/b"},
        {"/a/b/", "b", "/a"},
        {"/clip.mov", "clip.mov", "/"},
        {"/", "", ""},
        {"clip.mov", "clip.mov", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const KWURL url{KWString(c.path)};
        EXPECT_EQ(url.getFilename(), KWString(c.filename)) << c.path;
        EXPECT_EQ(url.getContainingFolder().getPath(), KWString(c.folder)) << c.path;
    }
    EXPECT_TRUE(KWURL().isEmpty());
}
