#pragma once

#include <kernwell/KWString.h>

#include <cstdint>

class TXTextInput;

/// One change of a text layer's text, the object of the text tool's
/// "TXTextTool::TextChanged" notification: the changed range as it stood
/// before the change and the inserted text.
struct TXTextViewModificationInfo {
    enum Action : std::uint32_t { inserted = 0, deleted = 1, editingEnded = 2 };

    TXTextInput* text = nullptr;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    KWString string;
    std::uint32_t action = inserted;
    /// The inspector's text view when it announces a change of its own.
    const void* textViewCtlr = nullptr;
};
