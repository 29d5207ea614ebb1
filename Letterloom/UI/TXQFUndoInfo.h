#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <cstdint>

/// What the last undo group of text editing inside a hosted effect was
/// opened for: the effect (compared by address only), the text's ID and
/// whether it was typing. Further typing into the same text of the same
/// effect joins the open "Undo Typing" group instead of opening another.
///
/// Threads: the shared instance is made once, safely from any thread; its
/// values belong to the main thread, where text is edited.
class TXUI_EXPORT TXQFUndoInfo {
public:
    /// The process's instance (all zero until set), never freed.
    static TXQFUndoInfo& currentUndoInfo();
    static void setUndoForPlexaEffect(const void* effect, std::uint32_t textID, int typing);
    /// True exactly when all three equal the stored values.
    static bool currentUndoMatchesAction(const void* effect, std::uint32_t textID, int typing);

private:
    TXQFUndoInfo() = default;

    const void* _plexaEffect = nullptr;
    std::uint32_t _textID = 0;
    std::int32_t _action = 0;
};
