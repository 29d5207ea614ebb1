/*
 * Keeps one process-wide record that each set overwrites whole, so a query is matched against the
 * latest set only; before the first, it matches a null effect with ID 0 and typing 0.
 */
#include "TXQFUndoInfo.h"

TXQFUndoInfo& TXQFUndoInfo::currentUndoInfo()
{
    static TXQFUndoInfo* shared = new TXQFUndoInfo; // kept to the end of the process
    return *shared;
}

void TXQFUndoInfo::setUndoForPlexaEffect(const void* effect, std::uint32_t textID, int typing)
{
    TXQFUndoInfo& info = currentUndoInfo();
    info._plexaEffect = effect;
    info._textID = textID;
    info._action = typing;
}

bool TXQFUndoInfo::currentUndoMatchesAction(const void* effect, std::uint32_t textID, int typing)
{
    const TXQFUndoInfo& info = currentUndoInfo();
    return info._plexaEffect == effect && info._textID == textID && info._action == typing;
}
