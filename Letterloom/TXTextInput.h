#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/TXTextLayout.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

struct CMTime;

/// The editable text layer: the text layer that users type into, that text
/// files are imported as, and that project files name by kFactoryID.
///
/// So far it replaces its whole text (setText); typing, deletion, linked
/// text and the text info delegate come later.
class TX_EXPORT TXTextInput : public TXTextLayout {
public:
    /// BABFC777-7F47-11D7-AAA7-000393833F6A.
    static const KWUUID kFactoryID;

    /// A new editable text layer from the application's factory of
    /// kFactoryID, or null when the application makes none.
    static TXTextInput* create(const KWString& name, std::uint32_t objectID);

    TXTextInput(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    TXTextInput(const TXTextInput& source, std::uint32_t copyFlags);
    ~TXTextInput() override;

    /// Replaces the whole text (no undo step): the carriage-return rule
    /// applies, characters a project file cannot hold are dropped, and the
    /// cursor ends after the text.
    void setText(const CMTime& time, const KWString& text);

    /// The carriage-return rule: in a text of two code units or more every
    /// carriage return followed by a line feed becomes two line feeds (the
    /// length stays and the pair still starts two paragraphs); a lone
    /// carriage return stays.
    static KWString stripCarriageReturns(const KWString& text);
};
