#pragma once

#include <paramlink/ParamlinkExport.h>

#include <cstdint>
#include <span>
#include <vector>

class KWUUID;
class KWSerializerWriteStream;
class QVFactory;
class QVFactoryBase;

/// The process's registry of factories, found by class identifier, and the
/// per-file numbering of factories while a project file is read or written.
///
/// The registry keeps the factories it is given and never deletes them; a
/// factory leaves it when it is destroyed.
///
/// Threads: factories are registered at start-up and while plug-ins load;
/// afterwards any thread may look them up (readers share a lock, writers
/// take it alone). The per-file numbers are set and cleared by one reading
/// or writing of a file at a time.
class PL_EXPORT QVFactories {
public:
    /// The "factory" element of the factory table and its attributes, in the
    /// document scope: "id" (the per-file number) and "uuid" (the class
    /// identifier in its text form).
    static constexpr std::uint32_t kFactoryElement = 92;
    static constexpr std::uint32_t kFactoryNumberAttribute = 111;
    static constexpr std::uint32_t kFactoryUUIDAttribute = 117;

    /// The one registry of the process, made on first use (from any thread).
    static QVFactories& getInstance();

    QVFactories(const QVFactories&) = delete;
    QVFactories& operator=(const QVFactories&) = delete;

    /// Registers factory under its class identifier; the registry keeps the
    /// pointer and does not own it. Adding the registered factory again does
    /// nothing. A second factory with an identifier already registered, or a
    /// factory without an identifier, is not added and a warning is logged.
    /// @return true when the factory is registered afterwards.
    bool addFactory(QVFactory* factory);

    /// The factory registered under classID, or null.
    QVFactory* findFactory(const KWUUID& classID) const;

    /// The factory registered under classID; when there is none, the one
    /// `make()` returns is registered and returned. Lookup and registration
    /// happen under one lock, so concurrent callers get the same factory.
    /// `make` runs under the registry's lock and must not use the registry;
    /// a null result registers nothing.
    template <class Make>
    QVFactory* findOrAddFactory(const KWUUID& classID, Make make)
    {
        return findOrAdd(classID, [](void* context) -> QVFactory* { return (*static_cast<Make*>(context))(); },
                         &make);
    }

    /// Removes factory from the registry and from the per-file numbers; the
    /// factory's destructor calls it. Unknown factories are ignored.
    void removeFactory(const QVFactory* factory);

    /// The most derived registered factory whose class every object's factory
    /// is a kind of: the first factory of the first object's ancestry (itself,
    /// then its super factories) that all the others are kinds of. Null for
    /// an empty list, when an entry or its factory is null, or when the
    /// factories share no registered ancestor.
    QVFactory* findCommonFactory(std::span<QVFactoryBase* const> objects) const;

    /// Every registered factory, in ascending order of class identifier.
    std::vector<QVFactory*> getFactories() const;

    /// Per-file numbers while a file is read: number → factory. Number 0
    /// means "none" and is ignored; a null factory removes the number.
    void setFactoryLoadID(std::uint32_t number, QVFactory* factory);
    /// The factory given the number, or null.
    QVFactory* lookupFactory(std::uint32_t number) const;
    /// Clears the numbers of the table read last (factories and identifiers).
    void clearFactoryLoadIDs();
    /// The identifier of every entry of the table being read, registered or
    /// not, so that content kept for a missing plug-in can name its factories
    /// again when it is written.
    void setFactoryLoadUUID(std::uint32_t number, const KWUUID& classID);
    /// False when the table read gave the number no identifier.
    bool lookupFactoryUUID(std::uint32_t number, KWUUID& classID) const;
    /// Enters an identifier in the next factory table: a registered factory is
    /// marked as needing saving; any other identifier gets an entry of its own
    /// (cleared by clearNeedsSaving).
    void markIdentifierForSaving(const KWUUID& classID);
    /// The identifier's number in the table written last (0: not listed).
    std::uint32_t fileRefIDForIdentifier(const KWUUID& classID) const;

    /// Writes the factory table of a project file: one "factory" element per
    /// registered factory marked as needing saving and per identifier entered
    /// with markIdentifierForSaving, in ascending order of class identifier,
    /// numbered 1, 2, 3 ... Each written factory's
    /// fileRefID becomes its number; every other factory's becomes 0, so that
    /// no object names a factory the file does not list. The caller has
    /// pushed the scope that names the element (the document scope).
    /// @throws whatever the stream throws (KWIllegalArgumentException,
    ///         KWIOException).
    void saveFactories(KWSerializerWriteStream& stream) const;

    /// Clears the needs-saving mark of every registered factory.
    void clearNeedsSaving();

private:
    friend class QVFactory;

    QVFactories();
    ~QVFactories();

    QVFactory* findOrAdd(const KWUUID& classID, QVFactory* (*make)(void*), void* context);
    /// QVFactory::isKindOfClass: walks the parent identifiers under one lock.
    bool isKindOf(const QVFactory& factory, const KWUUID& classID) const;

    struct State;
    State* _state;
};
