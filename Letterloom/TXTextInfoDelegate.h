#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Talvex/CompositorObject/QVTextInfoDelegate.h>

#include <memory>
#include <vector>

class QVChannelBase;
class RBPlexaEffect;
class TXTextInput;
class TXTextStyle;

/// The text framework's answer to QVTextInfoDelegate for an editable text
/// layer: alignment, kerning, 3D, the face, outline, glow and drop-shadow
/// switches, face colour, bold and italic, font size, and the undo brackets
/// around changes. Each editable text layer owns one. In a scene hosted as
/// an effect of the host editing application the changes go through the
/// host's effect object (found through the host bridge): its undo groups,
/// its locks and its change controller's announcements of each channel set.
class TX_EXPORT TXTextInfoDelegate : public QVTextInfoDelegate {
public:
    bool hasSelection() override;
    void textAlignmentForCurrent(bool& left, bool& centre, bool& right) override;
    void setTextAlignmentForCurrent(double alignment) override;
    bool canApplyKerning() override;
    double kerningForCurrent() override;
    void setKerningForCurrent(double kerning) override;
    bool is3DText() override;
    void enableDisable3dText(bool on) override;
    void toggle3dText() override;
    void toggleTextFace() override;
    void toggleTextGlow() override;
    void toggleTextOutline() override;
    void toggleTextDropShadow() override;
    void textAppearanceForCurrent(bool& face, bool& outline, bool& glow, bool& shadow) override;
    bool canApplyColor() override;
    void textSetColorForCurrent(const CMTime& time, const KWColor& color) override;
    void textGetColorForCurrent(const CMTime& time, KWColor& color) override;
    bool isBoldText() override { return isStyleApplied(kBold); }
    bool canBoldText() override { return canStyleBeApplied(kBold); }
    bool canUnBoldText() override { return canStyleBeRemoved(kBold); }
    bool canToggleBoldfaceForCurrent() override { return isBoldText() ? canUnBoldText() : canBoldText(); }
    void toggleBoldfaceForCurrent() override { toggleStyleCurrent(kBold); }
    bool isItalicText() override { return isStyleApplied(kItalic); }
    bool canItalicizeText() override { return canStyleBeApplied(kItalic); }
    bool canUnItalicizeText() override { return canStyleBeRemoved(kItalic); }
    bool canToggleItalicsForCurrent() override { return isItalicText() ? canUnItalicizeText() : canItalicizeText(); }
    void toggleItalicsForCurrent() override { toggleStyleCurrent(kItalic); }
    bool isStyleApplied(int trait) override;
    bool canStyleBeApplied(int trait) override;
    bool canStyleBeRemoved(int trait) override;
    bool canToggleItalicsForCurrent(int trait) override
    {
        return canStyleBeApplied(trait) && canStyleBeRemoved(trait);
    }
    void toggleStyleCurrent(int trait) override;
    double fontSizeForCurrent(const CMTime& time) override;
    void setFontSizeForCurrent(const CMTime& time, double size) override;
    CMTime getCurrentTime() override;
    void postNotification(std::uint32_t flags) override;
    void abortRenderAndWait(bool wait) override;
    void willChangeChannel(const KWString& description) override;
    void didChangeChannel(const KWString& description, std::uint32_t flags) override;
    void willChangeContinuousChannel(const KWString& description) override;
    void didChangeContinuousChannel(const KWString& description, std::uint32_t flags) override;
    void willChangeKerningChannel(const KWString& description) override;
    void didChangeKerningChannel(const KWString& description, std::uint32_t flags) override;
    /// The host's observable folder that holds the scene's root channel
    /// (an RBObservableFolder); null without a layer, scene or such folder.
    void* findPlexaEffectChannel() override;
    /// The host's effect object (an RBPlexaEffect) of a scene hosted as an
    /// effect; null otherwise, and always outside a host.
    void* findPlexaEffect() override;
    /// `item` is a host timeline item (an RBAnchoredObject): 1 when the scene
    /// of the effect its first video component shows has exactly one object
    /// selected and that is a text layer the host may edit, else 0.
    std::uint32_t selectedTextObjectCountWithSelectedItem(void* item) override;

    static constexpr int kItalic = 1;
    static constexpr int kBold = 2;
    /// The traits of a font by name (its face's style: bold, italic or
    /// oblique); 0 for a font that cannot be found.
    static int traitsOfFont(const KWString& fontName);

private:
    TXTextInput* layer() const;
    /// The selection's styles in run order, else the style typing would use.
    std::vector<std::shared_ptr<TXTextStyle>> currentStyles() const;
    /// Splits the style runs at the selection's ends unless it is empty or
    /// the whole text.
    void splitFirst() const;
    void toggleAttribute(int attribute);
    bool hosted() const;
    /// The host's effect object of a hosted scene, kept for the length of a
    /// change; null when not hosted or the host has none.
    std::shared_ptr<RBPlexaEffect> hostEffect() const;
    /// Sets a channel through `set`, announced to the host effect's change
    /// controller before and after when there is an effect and a channel.
    template <class Set>
    static void hostBracketed(RBPlexaEffect* effect, const QVChannelBase* channel, Set&& set);
};

/// The warning that 3D text is heavy on graphics memory, through the
/// document's outside services (nothing when none is installed).
TX_EXPORT void TXShow3DTextVRAMWarning();

/// Whether a change over range must split the style runs first: a range of
/// some length that is not the whole text.
TX_EXPORT bool shouldSplitStyleRunsInRange(std::uint32_t start, std::uint32_t length, std::uint32_t textLength);
