/*
 * Builds small PDF documents in a temporary folder, opens them through FLMediaManager and checks
 * what the resulting FLPDFClip reports and draws. The tests share one three-page document, whose
 * pages differ in size and background so that a mixed-up page index shows. Page numbers in
 * requests count from zero, so page 3 of that document is the first one past its end. Drawing is
 * checked by exact corner pixels, against a picture made by pdftoppm, and through the messages
 * that reach the log.
 */
#include <footloom/FLFrameRequest.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLPDFClip.h>
#include <footloom/FLResult.h>

#include "platform/runtime/fixtures/TempFolder.h"

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <runtime/Log.h>

#include <support/PDFFixture.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using rt::test::TempFolder;

namespace {

// The first page keeps the fixture's defaults, which the size checks below expect to be 200 by
// 100. Changing a size or the band's green here changes the numbers expected in the tests.
std::vector<pdffixture::Page> threePages()
{
    pdffixture::Page a;
    pdffixture::Page b;
    b.width = 144;
    b.height = 96;
    b.background[0] = 0.2;
    b.band[1] = 0.9;
    pdffixture::Page c;
    c.width = 100;
    c.height = 100;
    // With no fill of its own, this page leaves its corner unpainted, so the request's background
    // mode decides the pixel there.
    c.fillBackground = false;
    return {a, b, c};
}

// A failed open is a non-fatal failure here, and the result is null then or when the clip is of
// another type. Callers have to assert on the pointer before they use it.
std::shared_ptr<FLPDFClip> openPDF(const std::string& path)
{
    std::shared_ptr<FLClip> clip;
    std::string reason;
    EXPECT_EQ(FLMediaManager::getInstance().open(KWURL(KWString::fromUTF8(path)), clip, nullptr, true, &reason),
        kFLNoErr)
        << reason;
    return std::dynamic_pointer_cast<FLPDFClip>(clip);
}

} // namespace

TEST(FLPDFClip, PagesSizesAndFacts)
{
    TempFolder temp;
    temp.write("one.pdf", pdffixture::document({pdffixture::Page{}}));
    temp.write("three.pdf", pdffixture::document(threePages()));
    const std::shared_ptr<FLPDFClip> one = openPDF(temp / "one.pdf");
    const std::shared_ptr<FLPDFClip> three = openPDF(temp / "three.pdf");
    ASSERT_TRUE(one && three);
    EXPECT_EQ(one->getPageCount(), 1u);
    EXPECT_EQ(three->getPageCount(), 3u);
    // The clip's own size is that of its first page, not of the largest or the last.
    EXPECT_EQ(three->getWidth(), 200u);
    EXPECT_EQ(three->getHeight(), 100u);
    double w = 0, h = 0;
    ASSERT_TRUE(three->getPageSize(1, w, h));
    EXPECT_DOUBLE_EQ(w, 144.0);
    EXPECT_DOUBLE_EQ(h, 96.0);
    EXPECT_FALSE(three->getPageSize(3, w, h));
    EXPECT_EQ(three->getFormatName(), "PDF");
    const std::optional<FLReader> reader = FLMediaManager::getInstance().findReader(KWURL(KWString::fromUTF8(temp / "one.pdf")));
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->getFormatType(), 0x50444620u);
    EXPECT_FALSE(reader->isMovie());

    FLFrameRequest request;
    request.page = 3;
    std::shared_ptr<KWBitmap> b;
    EXPECT_EQ(three->getFrameAsBitmap(kCMTimeZero, request, b), kFLErrNoSuchItem);
    // Backgrounds: transparent, matte, black, on the bare third page's corner.
    request.page = 2;
    const struct {
        int mode;
        unsigned char rgba[4];
    } modes[] = {{2, {0, 0, 0, 0}}, {1, {255, 0, 0, 255}}, {0, {0, 0, 0, 255}}};
    for (const auto& m : modes) {
        request.backgroundMode = m.mode;
        // The red matte is set for each mode, yet only mode 1 may show it: mode 0 must still give
        // opaque black and mode 2 four zero bytes.
        request.matteColor = {1, 0, 0, 1};
        ASSERT_EQ(three->getFrameAsBitmap(kCMTimeZero, request, b), kFLNoErr);
        const unsigned char* corner = b->getRowAddress(0);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(corner[k], m.rgba[k]) << "mode " << m.mode << " channel " << k;
    }
    // A region of the output.
    request = FLFrameRequest{};
    // The last two numbers are a width and a height, not a far corner: the bitmap comes out 30 by
    // 40, where corners would give 20 by 20.
    request.region = {10, 20, 30, 40};
    ASSERT_EQ(three->getFrameAsBitmap(kCMTimeZero, request, b), kFLNoErr);
    EXPECT_EQ(b->getWidth(), 30);
    EXPECT_EQ(b->getHeight(), 40);
}

TEST(FLPDFClip, APageAtTwiceItsSizeMatchesPdftoppmAt144Dpi)
{
    // The golden is drawn by pdftoppm (poppler-utils) at test time from the
    // same file, at 144 dpi: twice the page's points.
    TempFolder temp;
    temp.write("three.pdf", pdffixture::document(threePages()));
    // pdftoppm counts pages from one, so its page 2 is the request's page 1. With -singlefile the
    // output name gets no page number, which is why golden.png can be read back by a fixed name.
    const std::string command = std::string(PLEXA_PDFTOPPM " -r 144 -f 2 -l 2 -png -singlefile '") +
                                (temp / "three.pdf") + "' '" + (temp / "golden") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::shared_ptr<KWBitmap> golden = KWImageIO::readPNG(KWURL(KWString::fromUTF8(temp / "golden.png")));
    const std::shared_ptr<FLPDFClip> clip = openPDF(temp / "three.pdf");
    ASSERT_TRUE(clip);
    ASSERT_EQ(golden->getChannelOrder(), KWPixelFormat::kRGBA8);
    // Twice the size asked three ways: as the output size, as the scale, and
    // as both (the scale the page is drawn at and the size that comes).
    const struct {
        const char* name;
        double scale;
        std::uint32_t width, height;
    } asked[] = {{"the output size", 1, 288, 192}, {"the scale", 2, 0, 0}, {"the scale and the size", 2, 288, 192}};
    // At 72 points to the inch, 144 dpi doubles the 144 by 96 page to 288 by 192. A requested size
    // of zero leaves the output size to the transform's scale.
    for (const auto& a : asked) {
        FLFrameRequest request;
        request.page = 1;
        request.transform = {a.scale, 0, 0, 0, a.scale, 0, 0, 0, 1};
        request.requestedWidth = a.width;
        request.requestedHeight = a.height;
        request.backgroundMode = 1;
        // Opaque white matches the paper pdftoppm draws on, so pixels the page does not fully
        // cover can be compared too.
        request.matteColor = {1, 1, 1, 1};
        std::shared_ptr<KWBitmap> b;
        ASSERT_EQ(clip->getFrameAsBitmap(kCMTimeZero, request, b), kFLNoErr) << a.name;
        // The sizes must agree before the loop below, which reads both bitmaps with the same row
        // and column bounds.
        ASSERT_EQ(b->getWidth(), golden->getWidth()) << a.name;
        ASSERT_EQ(b->getHeight(), golden->getHeight()) << a.name;
        // Within 2 levels everywhere (the same rasteriser; edge coverage may
        // round differently), and the band's colour in its middle.
        int worst = 0;
        for (int y = 0; y < b->getHeight(); ++y)
            for (int x = 0; x < b->getWidth() * 4; ++x)
                worst = std::max(worst, std::abs(int(b->getRowAddress(y)[x]) - int(golden->getRowAddress(y)[x])));
        EXPECT_LE(worst, 2) << a.name;
        // Row 96, column 144 is the centre of the 288 by 192 picture, at four bytes a pixel. Byte
        // 1 is green: 0.9 * 255 is 229.5, so values from 228 to 231 pass.
        const unsigned char* mid = b->getRowAddress(96) + 144 * 4;
        EXPECT_NEAR(mid[1], 0.9 * 255, 1.5) << a.name;
    }
}

TEST(FLPDFClip, PagesAreCountedAndPopplersMessagesGoToTheLog)
{
    // Three pages whose page tree says nine; the last page's drawing uses
    // an operator there is not (poppler says so while it draws).
    TempFolder temp;
    std::string bytes = pdffixture::document(threePages());
    const std::size_t count = bytes.find("/Count 3");
    ASSERT_NE(count, std::string::npos);
    // The replacement is as long as the text it replaces, so the byte offsets in the file's
    // cross-reference table still hold. The same goes for the operator below.
    bytes.replace(count, 8, "/Count 9");
    const std::size_t colour = bytes.rfind(" rg ");
    ASSERT_NE(colour, std::string::npos);
    bytes.replace(colour, 4, " xx ");
    temp.write("nine.pdf", bytes);
    const std::string path = temp / "nine.pdf";

    // The capture has to exist before the document is opened, so that messages from opening as
    // well as from drawing are collected.
    rt::LogCapture log;
    ::testing::internal::CaptureStderr();
    const std::shared_ptr<FLPDFClip> clip = openPDF(path);
    std::shared_ptr<KWBitmap> page;
    FLFrameRequest request;
    request.page = 2;
    // A null clip gives -1 here instead of ending the test, so the captured standard error is
    // always taken back before the first fatal assertion.
    const std::int32_t drawn = clip ? clip->getFrameAsBitmap(kCMTimeZero, request, page) : -1;
    const std::string errors = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->getPageCount(), 3u);
    EXPECT_EQ(drawn, kFLNoErr) << clip->getLastError();
    // Index 3 would be valid if the page tree's nine were believed; it has to fail because only
    // three pages are there.
    request.page = 3;
    EXPECT_EQ(clip->getFrameAsBitmap(kCMTimeZero, request, page), kFLErrNoSuchItem);
    EXPECT_EQ(errors, "") << "poppler writes nothing to standard error itself";
    const std::vector<std::string> messages = log.messages();
    ASSERT_FALSE(messages.empty()) << "the unknown operator is reported";
    for (const std::string& m : messages)
        EXPECT_EQ(m.rfind(std::string(FLPDFClip::kLogPrefix) + path + ": ", 0), 0u) << m;
}
