#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWString.h>
#include <kernwell/KernwellFwd.h>

#include <cstdint>

class QVSceneNode;

/// How interface pieces outside the text framework read and change the
/// attributes of the current text: the caller asks the selected node for its
/// delegate (QVSceneNode::getTextInfoDelegate), stores the node in it, and
/// calls it. Every operation does nothing (answering false, 0, time zero or
/// none) when the stored node is not an editable text layer, except that the
/// trait checks answer true.
///
/// Font traits: 1 italic, 2 bold. Notification flags are the document's.
/// Main thread only.
class QV_EXPORT QVTextInfoDelegate {
public:
    virtual ~QVTextInfoDelegate();

    /// The node the next calls answer for; the caller sets it before use.
    QVSceneNode* currentNode = nullptr;

    virtual bool hasSelection() = 0;
    /// Sets left, centre and right for the alignments of the selected
    /// paragraphs (only ever to true).
    virtual void textAlignmentForCurrent(bool& left, bool& centre, bool& right) = 0;
    virtual void setTextAlignmentForCurrent(double alignment) = 0;
    virtual bool canApplyKerning() = 0;
    virtual double kerningForCurrent() = 0;
    virtual void setKerningForCurrent(double kerning) = 0;
    virtual bool is3DText() = 0;
    virtual void enableDisable3dText(bool on) = 0;
    virtual void toggle3dText() = 0;
    virtual void toggleTextFace() = 0;
    virtual void toggleTextGlow() = 0;
    virtual void toggleTextOutline() = 0;
    virtual void toggleTextDropShadow() = 0;
    virtual void textAppearanceForCurrent(bool& face, bool& outline, bool& glow, bool& shadow) = 0;
    virtual bool canApplyColor() = 0;
    virtual void textSetColorForCurrent(const CMTime& time, const KWColor& color) = 0;
    virtual void textGetColorForCurrent(const CMTime& time, KWColor& color) = 0;
    virtual bool isBoldText() = 0;
    virtual bool canBoldText() = 0;
    virtual bool canUnBoldText() = 0;
    virtual bool canToggleBoldfaceForCurrent() = 0;
    virtual void toggleBoldfaceForCurrent() = 0;
    virtual bool isItalicText() = 0;
    virtual bool canItalicizeText() = 0;
    virtual bool canUnItalicizeText() = 0;
    virtual bool canToggleItalicsForCurrent() = 0;
    virtual void toggleItalicsForCurrent() = 0;
    virtual bool isStyleApplied(int trait) = 0;
    virtual bool canStyleBeApplied(int trait) = 0;
    virtual bool canStyleBeRemoved(int trait) = 0;
    virtual bool canToggleItalicsForCurrent(int trait) = 0;
    virtual void toggleStyleCurrent(int trait) = 0;
    virtual double fontSizeForCurrent(const CMTime& time) = 0;
    virtual void setFontSizeForCurrent(const CMTime& time, double size) = 0;
    virtual CMTime getCurrentTime() = 0;
    virtual void postNotification(std::uint32_t flags) = 0;
    virtual void abortRenderAndWait(bool wait) = 0;
    /// Undo brackets around a single change, a continuous change (a slider
    /// drag) and a kerning change; the "did" half posts flags | 0x8.
    virtual void willChangeChannel(const KWString& description) = 0;
    virtual void didChangeChannel(const KWString& description, std::uint32_t flags) = 0;
    virtual void willChangeContinuousChannel(const KWString& description) = 0;
    virtual void didChangeContinuousChannel(const KWString& description, std::uint32_t flags) = 0;
    virtual void willChangeKerningChannel(const KWString& description) = 0;
    virtual void didChangeKerningChannel(const KWString& description, std::uint32_t flags) = 0;
    /// The host editing application's view of the scene, and its effect
    /// object; none outside a host.
    virtual void* findPlexaEffectChannel() = 0;
    virtual void* findPlexaEffect() = 0;
    /// The selected host-editable text layers behind a host timeline item.
    virtual std::uint32_t selectedTextObjectCountWithSelectedItem(void* item) = 0;
};
