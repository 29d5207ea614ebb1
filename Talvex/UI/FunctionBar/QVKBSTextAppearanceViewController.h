#pragma once

#include <Talvex/UI/FunctionBar/QVKBSAbstractBaseTextViewController.h>

#include <array>
#include <functional>

/// The appearance panel of the selected text: alignment, bold and italic,
/// and the face, outline, glow and drop-shadow switches. The undo step of
/// an action carries the title of the control that was used.
class QV_EXPORT QVKBSTextAppearanceViewController : public QVKBSAbstractBaseTextViewController {
public:
    /// Which control changed last: 0 none, 1 alignment, 2 bold, 3 italic,
    /// 4 face, 5 outline, 6 glow, 7 drop shadow.
    enum Appearance : std::uint64_t { none, alignment, bold, italic, face, outline, glow, dropShadow };
    struct State {
        bool boldEnabled = false, italicEnabled = false;
        bool bold = false, italic = false;
        /// Face, outline, glow, drop shadow: enabled (shown) and on.
        std::array<bool, 4> appearanceEnabled{};
        std::array<bool, 4> appearanceOn{};
        bool alignmentEnabled = false;
        std::array<bool, 3> alignment{}; ///< left, centre, right
    };

    explicit QVKBSTextAppearanceViewController(QVDocument* document);
    const State& state() const { return _state; }
    std::uint64_t lastAppearance() const { return _lastAppearance; }

    /// Reads the state of the selected text again (a change elsewhere, an
    /// undo), then tells stateChanged.
    void updateToCurrentDocumentState();
    /// Called after every update of the state: the views showing it set
    /// their buttons from it.
    std::function<void()> stateChanged;
    void viewWillAppear() override { updateToCurrentDocumentState(); }
    void updateWithNotificationFlags(std::uint32_t flags) override;
    /// segment: 0 left, 1 centre, 2 right.
    void onAlignmentSegmentChanged(int segment);
    void onBoldfaceToggle();
    void onItalicsToggle();
    void onFace();
    void onOutline();
    void onGlow();
    void onDropShadow();
    std::uint32_t didChangeChannelAdditionalNotificationFlags() const override;
    KWString localizedUndoString() const override;
    /// The alignment segments' short identifiers and descriptions.
    static const std::array<const char*, 3> kAlignmentIdentifiers;

private:
    template <class Change>
    void perform(std::uint64_t which, Change change);
    State _state;
    std::uint64_t _lastAppearance = none;
    std::array<KWString, 8> _undoTitles;
};
