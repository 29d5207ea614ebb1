// The text search service: one instance, texts copied, and a replacement
// that makes the layer's next typing open an undo step of its own.

#include "TextLayerFixture.h"

#include <Letterloom/TXSearch.h>
#include <Letterloom/TXTextInput.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVObjCDocument.h>

#include <runtime/UndoManager.h>

#include <gtest/gtest.h>

#include <string>

namespace txsearch_test {

class TXSearchTest : public txtest::TextLayerFixture {};

TEST_F(TXSearchTest, OneInstanceKeepsCopiesOfItsTexts)
{
    TXSearch* search = TXSearch::getInstance();
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(TXSearch::getInstance(), search);
    KWString text("needle");
    search->setStringToSearch(&text);
    // Changing the caller's string after the call shows that the service did not keep the pointer
    // it was given.
    text = KWString("changed");
    EXPECT_EQ(search->getStringToSearch()->toUTF8(), "needle");
    const KWString with("thread");
    search->setStringToReplace(&with);
    EXPECT_EQ(search->getStringToReplace()->toUTF8(), "thread");
    // Without a layer the count is zero.
    EXPECT_EQ(search->getNumResults(nullptr), 0u);
    // Null clears the text; the getter then still returns a string, an empty one.
    search->setStringToSearch(nullptr);
    EXPECT_TRUE(search->getStringToSearch()->empty());
}

TEST_F(TXSearchTest, AReplacementStartsANewUndoStepAndLeavesTheText)
{
    // The application is pointed at this local window's document, so the last line resets it
    // before the window is destroyed.
    QVObjCDocument window;
    _app.noUI = true;
    _app.setCurrentDoc(window.getDocument());
    TXTextInput* layer = TXTextInput::create(KWString("Text"), 0);
    window.getDocument()->getScene()->addRootNode(layer);
    // Clears whatever adding the layer recorded, so the count below covers only the typing.
    window.undoManager()->removeAllActions();
    layer->insert(kCMTimeZero, 0, KWString("ab"), nullptr, true, true);
    window.undoManager()->closeEventGroup();
    // The text stays "ab", so the call's effect shows only in the undo steps.
    TXSearch::getInstance()->replaceString(layer, KWString("ab"), KWString("cd"));
    EXPECT_EQ(layer->getString().toUTF8(), "ab");
    // This continues right where the first typing ended, yet it counts as a second step because of
    // the replacement between them.
    layer->insert(kCMTimeZero, 2, KWString("c"), nullptr, true, true);
    window.undoManager()->closeEventGroup();
    EXPECT_EQ(window.undoManager()->undoCount(), 2u);
    window.undoManager()->removeAllActions();
    _app.setCurrentDoc(nullptr);
}

} // namespace txsearch_test
