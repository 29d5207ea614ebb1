#include <gtest/gtest.h>

#include <kernwell/KWXMLScanner.h>

#include <string>
#include <vector>

namespace {

/// Writes down every event with where its markup lies; stops at the element
/// named `stopAt`.
struct Recorder : KWXMLScanner::Events {
    std::vector<std::string> said;
    std::string document;
    std::string stopAt;

    std::string markup(KWXMLScanner& s) const
    {
        return s.eventOffset() < document.size() ? document.substr(s.eventOffset(), s.eventLength()) : std::string();
    }
    bool elementStarted(KWXMLScanner& s, const char* name, const char* const* attributes) override
    {
        std::string line = std::string("start ") + name;
        for (const char* const* a = attributes; *a; a += 2)
            line += std::string(" ") + a[0] + "=" + a[1];
        said.push_back(line + " [" + markup(s) + "] line " + std::to_string(s.line()));
        return stopAt != name;
    }
    bool elementEnded(KWXMLScanner& s, const char* name) override
    {
        said.push_back(std::string("end ") + name + " [" + markup(s) + "]");
        return true;
    }
    bool textRead(KWXMLScanner&, std::string_view text) override
    {
        if (text.find_first_not_of(" \n\t") != std::string_view::npos)
            said.push_back("text " + std::string(text));
        return true;
    }
};

TEST(KWXMLScanner, TellsEachElementWithWhereItsMarkupLies)
{
    Recorder r;
    r.document = "<root a=\"1\">\n  <item>one</item>\n  <empty b=\"x&amp;y\"/>\n</root>\n";
    KWXMLScanner scanner(r);
    // In two pieces, cut inside an element: offsets count from the document's start.
    ASSERT_TRUE(scanner.feed(r.document.data(), 20, false));
    ASSERT_TRUE(scanner.feed(r.document.data() + 20, r.document.size() - 20, true));
    const std::vector<std::string> expected = {
        "start root a=1 [<root a=\"1\">] line 1",
        "start item [<item>] line 2",
        "text one",
        "end item [</item>]",
        "start empty b=x&y [<empty b=\"x&amp;y\"/>] line 3",
        "end empty []",
        "end root [</root>]",
    };
    EXPECT_EQ(r.said, expected);
    EXPECT_FALSE(scanner.stoppedByEvent());
    EXPECT_FALSE(scanner.refusedDocumentType());
}

TEST(KWXMLScanner, AnEventStopsTheScanAndLaterPiecesAreIgnored)
{
    Recorder r;
    r.stopAt = "item";
    r.document = "<root><item/><after/></root>";
    KWXMLScanner scanner(r);
    // The first piece ends after "<item/>", which the scanner tells at once.
    EXPECT_FALSE(scanner.feed(r.document.data(), 14, false));
    EXPECT_TRUE(scanner.stoppedByEvent());
    EXPECT_FALSE(scanner.feed(r.document.data() + 14, r.document.size() - 14, true));
    ASSERT_EQ(r.said.size(), 2u) << "nothing after the stop";
}

// Outside input: a document type (and with it every entity it could
// declare) is refused; malformed XML ends the scan without a stop.
TEST(KWXMLScanner, ADocumentTypeIsRefusedAndMalformedXMLEndsTheScan)
{
    const std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaa\">"
                               "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]><r>&b;</r>";
    Recorder r;
    KWXMLScanner refused(r);
    EXPECT_FALSE(refused.feed(laughs.data(), laughs.size(), true));
    EXPECT_TRUE(refused.refusedDocumentType());
    EXPECT_TRUE(r.said.empty()) << "no element reached";

    const struct {
        const char* what;
        std::string xml;
    } malformed[] = {{"unclosed", "<a><b></a>"}, {"two roots", "<a/><b/>"}, {"empty", ""}, {"text only", "words"}};
    for (const auto& c : malformed) {
        SCOPED_TRACE(c.what);
        Recorder m;
        KWXMLScanner scanner(m);
        EXPECT_FALSE(scanner.feed(c.xml.data(), c.xml.size(), true));
        EXPECT_FALSE(scanner.stoppedByEvent());
        EXPECT_FALSE(scanner.refusedDocumentType());
    }
}

// A document that declares no encoding is read in the one the reader names.
TEST(KWXMLScanner, TheReadersEncodingStandsForADocumentThatNamesNone)
{
    Recorder r;
    r.document = "<r>caf\xE9</r>";
    KWXMLScanner latin(r, "ISO-8859-1");
    ASSERT_TRUE(latin.feed(r.document.data(), r.document.size(), true));
    ASSERT_EQ(r.said.size(), 3u);
    EXPECT_EQ(r.said[1], "text caf\xC3\xA9") << "handed on in UTF-8";
    Recorder u;
    KWXMLScanner utf8(u, "UTF-8");
    EXPECT_FALSE(utf8.feed(r.document.data(), r.document.size(), true)) << "not UTF-8";
}

} // namespace
