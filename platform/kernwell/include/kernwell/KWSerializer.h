#pragma once

#include <kernwell/KernwellExport.h>

class KWSerializerWriteStream;
class KWSerializerReadStream;
class KWStreamElement;

/// The interface through which an object writes itself to a project file and
/// reads itself back, element by element.
///
/// The order of the operations is fixed; implementing classes across the
/// libraries rely on it.
class KW_EXPORT KWSerializer {
public:
    virtual ~KWSerializer();

    /// Writes what precedes the object's body (its element's attributes).
    /// The flag's meaning is fixed by the writer that calls it.
    virtual void writeHeader(KWSerializerWriteStream& stream, bool flag) = 0;
    /// Writes the object's content; the flags' meanings are fixed by the
    /// writer that calls it.
    virtual void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) = 0;
    /// Marks the factories of the object (and what it holds) so that the
    /// file's factory table lists them.
    virtual void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) = 0;
    /// Called when the object becomes the reader of an element (see
    /// KWSerializerReadStream::pushHandler). Answering false abandons the
    /// reading, as every parse operation does.
    virtual bool parseBegin(KWSerializerReadStream& stream) = 0;
    /// Called at the end of the object's element.
    virtual bool parseEnd(KWSerializerReadStream& stream) = 0;
    /// Called for each child element.
    virtual bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) = 0;
    /// Whether the reader should keep white space in this object's text
    /// values. By default it does not.
    virtual bool readSignificantWhiteSpace();
};
