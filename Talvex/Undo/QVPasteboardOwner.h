#pragma once

#include <Talvex/TalvexExport.h>

#include <runtime/Pasteboard.h>

#include <string>

class KWSerializerWriteStream;
class QVPasteList;

/// Provides a paste list's plain-string flavour, the list written as
/// project XML, only when a reader asks for it (another program pasting).
/// A new owner is handed to the board with every write; it has no state of
/// its own and reads the list from the process's store.
class QV_EXPORT QVPasteboardOwner : public rt::PasteboardOwner {
public:
    /// Sets the XML of the board's stored list for the plain-string type;
    /// nothing while the application terminates, for a stale store, for
    /// another type, or when writing fails.
    void provideDataForType(rt::Pasteboard& board, const std::string& type) override;
    /// Nothing to do.
    void pasteboardChangedOwner(rt::Pasteboard& board) override;

    /// Writes list as XML on stream: the factory table, the scene settings
    /// of the first scene node in a scene, the primary objects' IDs and
    /// factories, then every primary and every linked object.
    static void WriteXML(const QVPasteList& list, KWSerializerWriteStream& stream);
    /// The XML of list made through a private temporary file (removed
    /// afterwards); empty when writing failed.
    static std::string MakeXML(const QVPasteList& list);

    /// Tells the owners that the application is terminating (they provide
    /// nothing from then on).
    static void setTerminating(bool terminating);
};
