// The text functions of the host render interface: counting and finding
// the host-editable text layers, reading and replacing their text, size and
// tracking, and the codes for what is missing.

#include "TextLayerFixture.h"

#include <Letterloom/TXTextHostInterface.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/RenderEngine/Host/QVXRenderInterface.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/Host/QVXDocumentRef.h>
#include <Talvex/RenderEngine/Host/QVXHostScopes.h>

#include <paramlink/QVChannel.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace txtexthostinterface_test {

// Runs the C-style host functions against a live document and checks the results on the layer
// objects themselves. The constructor makes the window's document current, fills its scene with
// three text layers and points the handle at that document, so a change made through the handle
// shows at once on the layers. The string functions come in a UTF-8 and a UTF-16 form that work on
// the same text; buffers they hand out belong to the caller and are released with std::free. The
// last two tests make a text object with a private document, which must leave the fixture's
// current document as it was.
class TXTextHostInterfaceTest : public txtest::TextLayerFixture {
protected:
    TXTextHostInterfaceTest()
    {
        _app.noUI = true;
        _app.setCurrentDoc(window.getDocument());
        scene = window.getDocument()->getScene();
        handle.document = window.getDocument();
        for (const char* name : {"first", "hidden", "second"}) {
            TXTextInput* layer = TXTextInput::create(KWString(name), 0);
            layer->setText(kCMTimeZero, KWString(std::string(name) + " text"));
            layer->setUserNamed(true);
            scene->addRootNode(layer);
            layers.push_back(layer);
        }
        // The middle one is not editable in the host.
        dynamic_cast<QVChannel*>(layers[1]->getObjectFolder().getChildWithID(TXTextLayout::kRLTEditableID))
            ->setValue(kCMTimeZero, 0.0);
    }
    // The body runs before the members are destroyed, so the handle and the application stop
    // pointing at the document while the window still exists.
    ~TXTextHostInterfaceTest() override
    {
        handle.document = nullptr;
        _app.setCurrentDoc(nullptr);
    }

    // Declared first and so destroyed last: the pointers below all lead into this window's
    // document.
    QVObjCDocument window;
    QVScene* scene = nullptr;
    // Borrows the window's document; its address is what the host functions take as their document
    // argument.
    QVXDocumentRef handle;
    // Plain pointers in creation order, which is the reverse of the order the interface lists them
    // in. The fixture deletes none of them.
    std::vector<TXTextInput*> layers;
};

TEST_F(TXTextHostInterfaceTest, CountsAndFindsOnlyTheHostEditableLayers)
{
    // Three layers less the one switched off for the host.
    EXPECT_EQ(QVXTextInputCount(&handle), 2u);
    // Starts at a value that no expectation below uses, so a call that fails to write the id is
    // noticed.
    std::uint32_t id = 99;
    // In the scene's element order: the layer added last is on top.
    EXPECT_EQ(QVXGetTextInput(&handle, 0, &id), QVX_SUCCESS);
    EXPECT_EQ(id, layers[2]->getInstanceID());
    EXPECT_EQ(QVXGetTextInput(&handle, 1, &id), QVX_SUCCESS);
    EXPECT_EQ(id, layers[0]->getInstanceID());
    // Two layers qualify, so index 2 is one past the end. The id is cleared to 0 here, whereas the
    // string getters leave their outputs alone on failure.
    EXPECT_EQ(QVXGetTextInput(&handle, 2, &id), QVX_NOT_DONE);
    EXPECT_EQ(id, 0u);
    // The count has no result code to return, so a null document reads as no layers.
    EXPECT_EQ(QVXTextInputCount(nullptr), 0u);
    EXPECT_EQ(QVXGetTextInput(nullptr, 0, &id), QVX_INVALID_ARGUMENT);
}

TEST_F(TXTextHostInterfaceTest, ReplacesTheTextAndSetsEveryStyle)
{
    TXTextInput& layer = *layers[0];
    const std::uint32_t id = layer.getInstanceID();
    // Both characters of the CR LF pair become a line break of their own, so one Windows line
    // ending gives two: "New\r\ntitle" is held as "New\n\ntitle". The last four bytes are one
    // UTF-8 character, U+1F600.
    ASSERT_EQ(QVXSetTextInputString(&handle, id, "New\r\ntitle \xF0\x9F\x98\x80", 36.0, 0.25), QVX_SUCCESS);
    EXPECT_EQ(layer.getString().utf16(), u"New\n\ntitle \U0001F600");
    for (const auto& style : layer.getStyleList()) {
        EXPECT_EQ(style->getSize(kCMTimeZero), 36.0f);
        EXPECT_EQ(style->getTrackingChannel().getValueAsDouble(kCMTimeZero), 0.25);
    }
    // The getter allocates the text, and the caller frees it after the comparison.
    char* text = nullptr;
    double size = 0.0, tracking = 0.0;
    ASSERT_EQ(QVXGetTextInputString(&handle, id, &text, &size, &tracking), QVX_SUCCESS);
    EXPECT_STREQ(text, "New\n\ntitle \xF0\x9F\x98\x80");
    std::free(text);
    EXPECT_EQ(size, 36.0);
    EXPECT_EQ(tracking, 0.25);

    // An empty text empties the layer and still sets the styles.
    ASSERT_EQ(QVXSetTextInputString(&handle, id, "", 20.0, 0.0), QVX_SUCCESS);
    EXPECT_EQ(layer.getLength(), 0u);
    EXPECT_EQ(layer.getStyleList().front()->getSize(kCMTimeZero), 20.0f);
}

TEST_F(TXTextHostInterfaceTest, RefusesWhatIsMissingAndChangesNothing)
{
    const std::uint32_t id = layers[0]->getInstanceID();
    char* text = nullptr;
    // Negative presets show any write by the refused calls below.
    double size = -1.0, tracking = -1.0;
    EXPECT_EQ(QVXSetTextInputString(&handle, id, nullptr, 10.0, 0.0), QVX_INVALID_ARGUMENT);
    EXPECT_EQ(layers[0]->getString().toUTF8(), "first text");
    // An id that matches no layer answers QVX_NOT_DONE, while a null text or document answers
    // QVX_INVALID_ARGUMENT; a host can tell a stale id from a wrong call.
    EXPECT_EQ(QVXSetTextInputString(&handle, 0xFFFFFF, "x", 10.0, 0.0), QVX_NOT_DONE);
    EXPECT_EQ(QVXSetTextInputString(nullptr, id, "x", 10.0, 0.0), QVX_INVALID_ARGUMENT);
    // A reference that was given no document is refused just like a null one.
    QVXDocumentRef empty;
    EXPECT_EQ(QVXGetTextInputString(&empty, id, &text, &size, &tracking), QVX_INVALID_ARGUMENT);
    EXPECT_EQ(QVXGetTextInputString(&handle, 0xFFFFFF, &text, &size, &tracking), QVX_NOT_DONE);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(size, -1.0);
}

// The UTF-16 forms: the host's string in and a copy of the layer's out, its
// length given (a text may hold any code unit but the terminator).
TEST_F(TXTextHostInterfaceTest, TheUTF16FormsCarryTheSameTextAndStyles)
{
    TXTextInput& layer = *layers[0];
    const std::uint32_t id = layer.getInstanceID();
    struct Case {
        std::u16string in;
        std::u16string shown; // what the layer holds afterwards
        double size, tracking;
    };
    // The cases run in turn on one layer, each replacing the text of the one before. The empty
    // text has to stay last, because the final check after the refusals expects an empty layer.
    const Case cases[] = {
        {u"Caf\u00e9 \U0001F600", u"Caf\u00e9 \U0001F600", 30.0, 0.5},
        {u"two\r\nlines", u"two\n\nlines", 12.0, 0.0},
        {u"", u"", 18.0, -0.25},
    };
    for (const Case& c : cases) {
        // The buffer runs on past the length: only `length` units are read.
        const std::u16string buffer = c.in + u"IGNORED";
        // The length counts UTF-16 units, not characters: the first case has 7, four for "Café",
        // one for the space and two for the surrogate pair.
        ASSERT_EQ(QVXSetTextInputCFString(&handle, id, reinterpret_cast<const uint16_t*>(buffer.data()), c.in.size(),
                                          c.size, c.tracking),
                  QVX_SUCCESS);
        EXPECT_EQ(layer.getString().utf16(), c.shown);
        uint16_t* copy = nullptr;
        // The presets 99, 0.0 and 1.0 differ from the values expected in all three cases, so each
        // output must really be written.
        size_t length = 99;
        double size = 0.0, tracking = 1.0;
        ASSERT_EQ(QVXCopyTextInputCFString(&handle, id, &copy, &length, &size, &tracking), QVX_SUCCESS);
        // An empty text still gives a buffer, holding just the terminator, so null can't be taken
        // to mean empty.
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(copy), length), c.shown);
        // The terminator lies after the counted units and is not part of the length.
        EXPECT_EQ(copy[length], 0u);
        std::free(copy);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(tracking, c.tracking);
        // The UTF-8 form reads the same text.
        char* utf8 = nullptr;
        // Size and tracking are optional outputs; null skips them.
        ASSERT_EQ(QVXGetTextInputString(&handle, id, &utf8, nullptr, nullptr), QVX_SUCCESS);
        EXPECT_EQ(KWString(std::string(utf8)).utf16(), c.shown);
        std::free(utf8);
    }
    // Refusals as in the UTF-8 forms; the outputs are left alone.
    uint16_t* copy = nullptr;
    size_t length = 7;
    // A null buffer is refused whatever length comes with it.
    EXPECT_EQ(QVXSetTextInputCFString(&handle, id, nullptr, 3, 10.0, 0.0), QVX_INVALID_ARGUMENT);
    EXPECT_EQ(QVXSetTextInputCFString(&handle, 0xFFFFFF, reinterpret_cast<const uint16_t*>(u"x"), 1, 10.0, 0.0),
              QVX_NOT_DONE);
    EXPECT_EQ(QVXSetTextInputCFString(nullptr, id, reinterpret_cast<const uint16_t*>(u"x"), 1, 10.0, 0.0),
              QVX_INVALID_ARGUMENT);
    EXPECT_EQ(QVXCopyTextInputCFString(&handle, 0xFFFFFF, &copy, &length, nullptr, nullptr), QVX_NOT_DONE);
    EXPECT_EQ(QVXCopyTextInputCFString(nullptr, id, &copy, &length, nullptr, nullptr), QVX_INVALID_ARGUMENT);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(length, 7u);
    // The text is still the empty one set by the last case, so none of the refused calls wrote
    // their "x".
    EXPECT_EQ(layer.getString().utf16(), u"");
}

TEST_F(TXTextHostInterfaceTest, AStandaloneTextObjectHasADocumentOfItsOwn)
{
    // Kept for comparison, since creating and destroying the object must both leave this document
    // current.
    QVDocument* current = _app.getCurrentDoc();
    QVXTextRef* text = nullptr;
    ASSERT_EQ(QVXTextCreate(&text), QVX_SUCCESS);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(_app.getCurrentDoc(), current) << "the current document is given back";
    ASSERT_NE(text->layer, nullptr);
    ASSERT_NE(text->document, nullptr);
    QVDocument* own = text->document->document;
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, current);
    EXPECT_EQ(text->layer->getScene(), own->getScene());

    // "Sample Text" at 16 points over 300 frames of its document's rate.
    EXPECT_EQ(text->layer->getString().utf16(), u"Sample Text");
    EXPECT_EQ(text->layer->getCurrentStyleForInsertion()->getSize(kCMTimeZero), 16.0f);
    const CMTime frame = own->getScene()->getSettings().getFrameDuration();
    // CMTimeCompare gives 0 for equal times even when their timescales differ. With a frame of
    // 1/30 second, for example, 300 frames make 10 seconds.
    EXPECT_EQ(CMTimeCompare(text->layer->getTimeExtent().duration, CMTimeMultiply(frame, 300)), 0);
    EXPECT_EQ(QVXTextInputCount(text->document), 1u) << "its layer is editable in the host";

    // The setters: text, then size and tracking on the insertion style only.
    text->layer->getStyleList().front()->setSize(20.0);
    ASSERT_EQ(QVXTextSetString(text, "Hosted \xE2\x9C\x93"), QVX_SUCCESS);
    EXPECT_EQ(text->layer->getString().utf16(), u"Hosted \u2713");
    ASSERT_EQ(QVXTextSetFontSize(text, 48.0), QVX_SUCCESS);
    ASSERT_EQ(QVXTextSetTracking(text, 0.5), QVX_SUCCESS);
    const std::shared_ptr<TXTextStyle> insertion = text->layer->getCurrentStyleForInsertion();
    EXPECT_EQ(insertion->getSize(kCMTimeZero), 48.0f);
    EXPECT_EQ(insertion->getTrackingChannel().getValueAsDouble(kCMTimeZero), 0.5);
    char* utf8 = nullptr;
    double size = 0, tracking = 0;
    // The object's layer can also be read through the ordinary document functions, using its
    // private document and the layer's id.
    ASSERT_EQ(QVXGetTextInputString(text->document, text->layer->getInstanceID(), &utf8, &size, &tracking), QVX_SUCCESS);
    EXPECT_STREQ(utf8, "Hosted \xE2\x9C\x93");
    std::free(utf8);
    EXPECT_EQ(size, 48.0);

    // What is missing.
    EXPECT_EQ(QVXTextSetString(text, nullptr), QVX_INVALID_ARGUMENT);
    EXPECT_EQ(text->layer->getString().utf16(), u"Hosted \u2713") << "a null text changes nothing";
    EXPECT_EQ(QVXTextSetString(nullptr, "x"), QVX_INVALID_ARGUMENT);
    EXPECT_EQ(QVXTextSetFontSize(nullptr, 1.0), QVX_INVALID_ARGUMENT);
    EXPECT_EQ(QVXTextSetTracking(nullptr, 1.0), QVX_INVALID_ARGUMENT);
    // Starts null so that the refused texture request can be seen to leave it alone.
    _QVXTexture* texture = nullptr;
    EXPECT_EQ(QVXTextGetFrameAsTexture(nullptr, kCMTimeZero, 1, 0, 0, 0, &texture), QVX_INVALID_ARGUMENT);
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(QVXTextCreate(nullptr), QVX_INVALID_ARGUMENT);

    // Ends the life of the object; its layer and private document must not be used after this.
    QVXTextDestroy(text);
    QVXTextDestroy(nullptr);
    EXPECT_EQ(_app.getCurrentDoc(), current);
}

TEST_F(TXTextHostInterfaceTest, AStandaloneTextObjectRendersItsText)
{
    QVXTextRef* text = nullptr;
    ASSERT_EQ(QVXTextCreate(&text), QVX_SUCCESS);
    ASSERT_EQ(QVXTextSetString(text, "Hosted"), QVX_SUCCESS);
    ASSERT_EQ(QVXTextSetFontSize(text, 72.0), QVX_SUCCESS);
    // A reference into the private document, so the object may be destroyed only after the last
    // use of these settings.
    const QVSceneSettings& settings = text->document->document->getScene()->getSettings();

    // The same frame in memory: the text's ink over the empty background.
    _QVXBitmap* frame = nullptr;
    ASSERT_EQ(QVXGetFrameAsBitmap(text->document, 1, 0, 0, 0, 0, 1.0f, 1.0f, kCMTimeZero, &frame), QVX_SUCCESS);
    ASSERT_NE(frame, nullptr);
    std::size_t lit = 0;
    for (int y = 0; y < frame->height; ++y) {
        // Rows are stepped by bytesPerRow rather than by four times the width, which also holds
        // when rows are padded.
        const auto* row = static_cast<const unsigned char*>(frame->pixels) + y * frame->bytesPerRow;
        // Pixels take four bytes, and the first byte of each decides whether it is lit: x = 10
        // looks at byte 40 of the row.
        for (int x = 0; x < frame->width; ++x)
            lit += row[4 * x] > 128;
    }
    QVXFreeBitmap(frame);
    // "Hosted" at 72 points covers some thousands of pixels, not the frame.
    EXPECT_GT(lit, 2000u);
    // The upper bound is a quarter of the frame, which a filled background would exceed. A frame
    // of 1920 by 1080 would allow fewer than 518,400 lit pixels.
    EXPECT_LT(lit, static_cast<std::size_t>(settings.width * settings.height / 4));
    {
        // The texture request is the document's own: the same answer and
        // record as asking for the private document's frame directly.
        qvx::ThreadContextScope context;
        _QVXTexture* texture = nullptr;
        _QVXTexture* direct = nullptr;
        const int answer = QVXTextGetFrameAsTexture(text, kCMTimeZero, 1, 0, 0, 0, &texture);
        EXPECT_EQ(answer, QVXGetFrameAsTexture(text->document, 1, 0, 0, 0, 0, 1.0f, 1.0f, kCMTimeZero, &direct));
        EXPECT_EQ(texture == nullptr, direct == nullptr);
        EXPECT_EQ(answer, QVX_SUCCESS);
        ASSERT_NE(texture, nullptr);
        if (answer == 0 && texture) {
            EXPECT_EQ(texture->width, static_cast<int>(settings.width));
            EXPECT_EQ(texture->height, static_cast<int>(settings.height));
        }
        // The two requests return a texture each, and the caller releases both.
        QVXFreeTexture(texture);
        QVXFreeTexture(direct);
    }
    QVXTextDestroy(text);
}

} // namespace txtexthostinterface_test
