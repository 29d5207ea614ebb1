#pragma once

#include <Talvex/Behaviors/QVBehavior.h>

#include <kernwell/KWUUID.h>

#include <memory>
#include <vector>

class KWStreamElement;
class KWSerializerReadStream;
struct KWStreamSubtree;

/// Stands in a node's behaviour list for a behaviour whose kind is not
/// available (a plug-in that is not installed), so that the project opens
/// and the user sees what is missing. It acts on nothing.
///
/// Its name is the localised "NULL Behavior Missing" prefix followed by the
/// missing behaviour's name; the file gets the original name back. A
/// placeholder read from a file keeps the missing behaviour's element as read
/// and the identifier of every factory it names (its own and any inside), and
/// writes the element back with the numbers of the new file's factory table,
/// so that a later open with the plug-in finds its settings.
class QV_EXPORT QVNULLBehavior : public QVBehavior {
public:
    /// Named with the "NULL Behavior Missing" prefix before `name`.
    QVNULLBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// A copy of `source` (the prefix is not added again; the kept element
    /// is shared); kQVCopyNewID in `copyFlags` gives it a new ID.
    QVNULLBehavior(const QVNULLBehavior& source, std::uint32_t copyFlags);
    ~QVNULLBehavior() override;
    QVNULLBehavior& operator=(const QVBehavior& other) override;

    /// Keeps the "behavior" element being read (the stream skips its content
    /// for every other reader); `fileFactoryNumber` is its "factoryID".
    void keepMissingElement(KWSerializerReadStream& stream, std::uint32_t fileFactoryNumber);
    /// Looks up, while the file's factory table is known, the identifiers of
    /// the factories the kept element names.
    void sceneNodeDidLoad() override;

    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    /// The kept element's header: original name, ID, the missing factory's
    /// new number.
    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    /// The kept element's content with renumbered factory references.
    void writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c) override;

    /// The missing behaviour's name as saved.
    const KWString& getOriginalName() const { return _originalName; }
    /// The missing behaviour's factory identifier (all zero when unknown).
    const KWUUID& getMissingFactory() const { return _missingFactory; }
    bool hasKeptElement() const { return _kept != nullptr; }

private:
    struct Reference {
        std::uint32_t readNumber;
        KWUUID classID;
    };
    /// The kept content with each factory number replaced by its number in
    /// the table being written.
    KWStreamSubtree renumbered() const;

    KWString _originalName;
    KWUUID _missingFactory{};
    std::uint32_t _readFactoryNumber = 0;
    std::shared_ptr<const KWStreamSubtree> _kept;
    std::shared_ptr<KWStreamSubtree> _filling;
    std::vector<Reference> _references;
};
