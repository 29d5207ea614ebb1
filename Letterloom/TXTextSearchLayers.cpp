// The project's find and replace reaches editable text layers through this.

#include <Letterloom/TXTextSearchLayers.h>

#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextInput.h>

#include <Talvex/Document/QVTextSearchLayers.h>

#include <algorithm>
#include <mutex>

namespace {

// Holds no state of its own: each call names its layer, so one instance can serve all layers.
class TXTextSearchLayers final : public QVTextSearchLayers {
public:
    // Casts by reference, so a node that is not a TXTextInput raises std::bad_cast here rather
    // than giving a null to test.
    static TXTextInput& input(QVSceneNode& layer) { return dynamic_cast<TXTextInput&>(layer); }

    std::uint32_t getLength(QVSceneNode& layer) override { return input(layer).getLength(); }
    void getSelection(QVSceneNode& layer, std::uint32_t& anchor, std::uint32_t& end) override
    {
        anchor = input(layer).getSelectionStart();
        end = input(layer).getSelectionEnd();
    }
    void setSelection(QVSceneNode& layer, std::uint32_t anchor, std::uint32_t end) override
    {
        TXTextInput& text = input(layer);
        // Both ends are cut to the current length, so offsets left over from longer text stay in
        // range: with 10 characters, 4 and 15 become 4 and 10. The order of the two ends is kept
        // as given.
        const std::uint32_t length = text.getLength();
        text.setSelection(std::min(anchor, length), std::min(end, length));
    }
    void scrollToFitCharOffset(QVSceneNode& layer, std::uint32_t offset, bool alignEnd, double margin) override
    {
        // Needs only a TXTextLayout, and casts by pointer: another kind of node is quietly left
        // alone instead of throwing as input() does.
        if (auto* text = dynamic_cast<TXTextLayout*>(&layer))
            text->scrollToFitCharOffset(offset, alignEnd, margin);
    }
    std::uint32_t getDirectOffset(QVSceneNode& layer, const KWVector2<float>& point, const QVRenderState& state,
                                  const VxCamera* camera, unsigned attribute) override
    {
        // A node that is not a text layout answers 0, which is also a valid offset, so callers
        // can't tell the two apart.
        auto* text = dynamic_cast<TXTextLayout*>(&layer);
        return text ? static_cast<std::uint32_t>(text->getDirectOffset(point, state, nullptr, const_cast<VxCamera*>(camera), attribute, nullptr))
                    : 0;
    }
    void resetScrollPosition(QVSceneNode& layer) override { input(layer).setScrollPosition(0.0, true); }
    void dirtyTextAndObjects(QVSceneNode& layer, bool) override { input(layer).dirty(); }
    void getSearchResults(QVSceneNode& layer, std::vector<RBTextSearchResult>& results, const KWString& string,
                          std::uint32_t flags) override
    {
        input(layer).getSearchResults(results, string, flags);
    }
    bool hasAtLeastOneInstanceOf(QVSceneNode& layer, const KWString& string, std::uint32_t flags) override
    {
        return input(layer).hasAtLeastOneInstanceOf(string, flags);
    }
    void clearSearchResults(QVSceneNode& layer) override { input(layer).clearSearchResults(); }
    bool hasLinkedTextString(QVSceneNode& layer) override { return input(layer).hasLinkedTextString() != nullptr; }
    void deleteText(QVSceneNode& layer, const CMTime& time, std::uint32_t offset, std::uint32_t length) override
    {
        // Within the replacement's own undo step (opened by the search), so
        // not through the typing rule of deleteText.
        TXTextInput& text = input(layer);
        {
            // The inner block ends the lock before updateLinkedObjects runs, so the group mutex is
            // held for the deletion alone.
            std::lock_guard<QVLockingGroupMutex> lock(text.getGroupMutex());
            text.deleteTextHelper(time, offset, length);
        }
        text.updateLinkedObjects();
    }
    void insertText(QVSceneNode& layer, const CMTime& time, std::uint32_t offset, const KWString& string) override
    {
        TXTextInput& text = input(layer);
        // The text goes in first; didReplaceString comes after it, when the layer already holds
        // the new string.
        text.insertAndCreateStyle(time, offset, string, false, true);
        text.didReplaceString();
    }
    void clearNewUndoGroup(QVSceneNode& layer) override { input(layer).setNewUndoGroup(false); }
};

} // namespace

void TXRegisterTextSearchLayers()
{
    // The function-local static is built on the first call and lasts until the program exits, so
    // the registered pointer stays valid. A repeated call registers the same object again.
    static TXTextSearchLayers layers;
    QVTextSearchLayers::registerLayers(&layers);
}
