#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVFactoryBase.h>

#include <kernwell/KWSafePtr.h>
#include <kernwell/KWSerializer.h>
#include <kernwell/KWString.h>

#include <cstdint>
#include <memory>

class QVChannelObjectRootBase;

/// Copy flags understood by every object's copying constructor.
enum : std::uint32_t {
    kQVCopyNewID = 0x2,          ///< the copy takes the next object ID
    kQVCopyFromPrototype = 0x28, ///< what factories pass when copying a prototype
};

/// The base of every editable object of a project: factory, name and object
/// ID (kept on the object's root channel folder), and its serializer part.
///
/// This is the part of the object model the factories rely on; the full
/// manipulator (naming rules, drag and drop, hashes, dirty propagation) is
/// built on it.
class QV_EXPORT QVObjectManipulator : public QVFactoryBase, public KWSerializer, public KWSafe {
public:
    /// objectID 0 draws the next value of the global object-ID counter.
    QVObjectManipulator(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// Copies the source's root channel tree; with kQVCopyNewID in
    /// `copyFlags` the copy takes the next object ID, else keeps the source's.
    QVObjectManipulator(const QVObjectManipulator& source, std::uint32_t copyFlags);
    QVObjectManipulator& operator=(const QVObjectManipulator&) = delete;
    ~QVObjectManipulator() override;

    /// Run once on a freshly constructed object; finishes the root channel.
    virtual void finishInitializing();
    /// The object's root channel folder: its ID is the object ID and its name
    /// the object's name.
    virtual QVChannelObjectRootBase* getRootChannel() const;

    std::uint32_t getObjectID() const;
    void setObjectID(std::uint32_t id);
    KWString getName() const;
    void setName(const KWString& name);

    std::uint32_t getInstanceID() const override;
    KWSerializer* getSerializer() override;

    // The serializer part; object classes override what they write and read.
    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    void writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c) override;
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

private:
    std::unique_ptr<QVChannelObjectRootBase> _rootChannel;
};
