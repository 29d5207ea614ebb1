/*
 * Keeps the process-wide registry of factories by class identifier, and the numbers that stand for
 * them in a file. For saving, kinds are marked, saveFactories numbers them and writes the table,
 * fileRefIDForIdentifier answers the numbers, and clearNeedsSaving resets the marks. For loading,
 * the table's numbers are entered with setFactoryLoadID and setFactoryLoadUUID, looked up while
 * content is read, and dropped by clearFactoryLoadIDs. All this state sits in State behind one
 * shared mutex, shared for lookups and exclusive for changes.
 */
#include <paramlink/QVFactories.h>

#include <paramlink/QVFactory.h>
#include <paramlink/QVFactoryBase.h>
#include <paramlink/QVFactoryIDs.h>

#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWUUID.h>

#include <runtime/Log.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

// The methods of State take no lock: the caller must hold the mutex, which one thread may not lock
// twice. The factory pointers are not owned; removing an entry deletes nothing.
struct QVFactories::State {
    mutable std::shared_mutex mutex;
    // Ordered by identifier: the file's factory table and getFactories come
    // out in the same order on every run.
    std::map<KWUUID, QVFactory*> byID;
    // Numbers of the file being read; those given out on saving are kept in the factories and in
    // unknownForSaving.
    std::unordered_map<std::uint32_t, QVFactory*> byLoadID;
    // Every entry of the table being read, known or not.
    std::unordered_map<std::uint32_t, KWUUID> uuidByLoadID;
    // Identifiers without a registered factory that the next table lists
    // (content kept for a missing plug-in), with their numbers once written.
    std::map<KWUUID, std::uint32_t> unknownForSaving;

    QVFactory* find(const KWUUID& classID) const
    {
        const auto it = byID.find(classID);
        return it == byID.end() ? nullptr : it->second;
    }

    // The parent of a kind: the registered factory's, else the library's own
    // table, so that chains through channel kinds nobody instantiates (the
    // channel base, the folder kinds) still reach their roots. Null when the
    // kind is unknown.
    const KWUUID* parentOf(const KWUUID& classID) const
    {
        // The result points into the factory or the library's table, so it is to be copied, not
        // kept.
        if (const QVFactory* factory = find(classID))
            return &factory->getParentID();
        if (const QVFactoryIDs::Entry* entry = QVFactoryIDs::findEntry(classID))
            return &entry->parentID;
        return nullptr;
    }

    bool isKindOf(const QVFactory& factory, const KWUUID& classID) const
    {
        // A null identifier marks the end of a parent chain and is no kind itself.
        if (classID.isNull())
            return false;
        if (factory.getClassID() == classID)
            return true;
        // A broken table may loop: each kind is visited once.
        std::vector<KWUUID> visited{factory.getClassID()};
        // With A's parent B and B's parent A, a search for C visits A and B, meets A again and
        // answers false. An unknown parent ends the walk as well, but only after it was itself
        // compared.
        KWUUID current = factory.getParentID();
        while (!current.isNull()) {
            if (current == classID)
                return true;
            if (std::find(visited.begin(), visited.end(), current) != visited.end())
                return false;
            visited.push_back(current);
            const KWUUID* parent = parentOf(current);
            if (!parent)
                return false;
            current = *parent;
        }
        return false;
    }
};

QVFactories& QVFactories::getInstance()
{
    // Never destroyed: factories with static storage unregister themselves
    // from their destructors at exit, in whatever order those run.
    static QVFactories* const instance = new QVFactories;
    return *instance;
}

QVFactories::QVFactories() : _state(new State) {}

QVFactories::~QVFactories()
{
    delete _state;
}

// The first registration of an identifier wins. Adding the same factory again counts as success,
// while a different one under the same identifier is refused and logged.
bool QVFactories::addFactory(QVFactory* factory)
{
    if (!factory)
        return false;
    const KWUUID classID = factory->getClassID();
    if (classID.isNull()) {
        rt::Log::warning("QVFactories: a factory without class identifier is not registered");
        return false;
    }
    {
        // The inner block releases the lock before the warning is written.
        std::unique_lock lock(_state->mutex);
        const auto [it, inserted] = _state->byID.emplace(classID, factory);
        if (inserted || it->second == factory)
            return true;
    }
    rt::Log::warning("QVFactories: class identifier " + classID.getUTF8String() +
                     " is already registered; the second factory is ignored");
    return false;
}

QVFactory* QVFactories::findFactory(const KWUUID& classID) const
{
    // The lock covers the lookup, not the use of the result: the pointer is good only while the
    // factory exists.
    std::shared_lock lock(_state->mutex);
    return _state->find(classID);
}

QVFactory* QVFactories::findOrAdd(const KWUUID& classID, QVFactory* (*make)(void*), void* context)
{
    if (classID.isNull())
        return nullptr;
    {
        // The common case, an existing factory, needs only the shared lock.
        std::shared_lock lock(_state->mutex);
        if (QVFactory* factory = _state->find(classID))
            return factory;
    }
    std::unique_lock lock(_state->mutex);
    // Looked up again because another thread may have added the factory between the two locks;
    // otherwise `make` could run twice for one identifier.
    if (QVFactory* factory = _state->find(classID))
        return factory;
    // Runs under the exclusive lock, so `make` must not call back into the registry. A null result
    // registers nothing.
    QVFactory* factory = make(context);
    if (!factory)
        return nullptr;
    // A maker that answers another identifier is registered under the one
    // its factory carries; the caller gets what it made either way.
    _state->byID.emplace(factory->getClassID(), factory);
    return factory;
}

void QVFactories::removeFactory(const QVFactory* factory)
{
    if (!factory)
        return;
    std::unique_lock lock(_state->mutex);
    const auto it = _state->byID.find(factory->getClassID());
    // Compares the pointer too, so that removing a factory refused as a duplicate does not take
    // out the registered one.
    if (it != _state->byID.end() && it->second == factory)
        _state->byID.erase(it);
    // Several numbers may lead to one factory, so all entries are searched; one left behind would
    // let lookupFactory return a removed factory.
    std::erase_if(_state->byLoadID, [factory](const auto& entry) { return entry.second == factory; });
}

QVFactory* QVFactories::findCommonFactory(std::span<QVFactoryBase* const> objects) const
{
    if (objects.empty())
        return nullptr;
    std::vector<const QVFactory*> factories;
    factories.reserve(objects.size());
    for (const QVFactoryBase* object : objects) {
        if (!object || !object->getFactory())
            return nullptr;
        factories.push_back(object->getFactory());
    }

    std::shared_lock lock(_state->mutex);
    std::vector<const QVFactory*> visited;
    // Climbs from the first object's factory towards the root and returns the first kind that all
    // objects share, hence the nearest. For A and C, both with parent B, candidate A fails on C
    // and B is the answer. A looping chain ends with null.
    for (QVFactory* candidate = objects.front()->getFactory(); candidate;) {
        if (std::find(visited.begin(), visited.end(), candidate) != visited.end())
            return nullptr;
        visited.push_back(candidate);
        const KWUUID& candidateID = candidate->getClassID();
        const bool common = std::all_of(factories.begin(), factories.end(), [&](const QVFactory* factory) {
            return _state->isKindOf(*factory, candidateID);
        });
        if (common)
            return candidate;
        const KWUUID& parentID = candidate->getParentID();
        // The answer has to be a factory, so the climb stops with null at a parent that has none
        // registered.
        candidate = parentID.isNull() ? nullptr : _state->find(parentID);
    }
    return nullptr;
}

std::vector<QVFactory*> QVFactories::getFactories() const
{
    std::shared_lock lock(_state->mutex);
    std::vector<QVFactory*> factories;
    factories.reserve(_state->byID.size());
    for (const auto& entry : _state->byID)
        factories.push_back(entry.second);
    return factories;
}

void QVFactories::setFactoryLoadID(std::uint32_t number, QVFactory* factory)
{
    // 0 is reserved for "no number"; saveFactories counts from 1.
    if (number == 0)
        return;
    std::unique_lock lock(_state->mutex);
    // A null factory removes the number's entry, so nothing from an earlier table stays behind it.
    if (factory)
        _state->byLoadID[number] = factory;
    else
        _state->byLoadID.erase(number);
}

QVFactory* QVFactories::lookupFactory(std::uint32_t number) const
{
    std::shared_lock lock(_state->mutex);
    const auto it = _state->byLoadID.find(number);
    return it == _state->byLoadID.end() ? nullptr : it->second;
}

void QVFactories::clearFactoryLoadIDs()
{
    // The numbers mean something only within one file, so both maps go together.
    std::unique_lock lock(_state->mutex);
    _state->byLoadID.clear();
    _state->uuidByLoadID.clear();
}

void QVFactories::setFactoryLoadUUID(std::uint32_t number, const KWUUID& classID)
{
    if (number == 0)
        return;
    std::unique_lock lock(_state->mutex);
    // Recorded whether or not a factory exists, so that lookupFactoryUUID can still name a kind
    // for which lookupFactory returns null.
    _state->uuidByLoadID[number] = classID;
}

bool QVFactories::lookupFactoryUUID(std::uint32_t number, KWUUID& classID) const
{
    std::shared_lock lock(_state->mutex);
    const auto it = _state->uuidByLoadID.find(number);
    if (it == _state->uuidByLoadID.end())
        return false;
    classID = it->second;
    return true;
}

void QVFactories::markIdentifierForSaving(const KWUUID& classID)
{
    if (classID.isNull())
        return;
    std::unique_lock lock(_state->mutex);
    // A registered factory carries the mark itself. Other identifiers are remembered here with
    // number 0 until saveFactories assigns one; marking twice changes nothing.
    if (QVFactory* factory = _state->find(classID))
        factory->setNeedsSaving(true);
    else
        _state->unknownForSaving.emplace(classID, 0);
}

std::uint32_t QVFactories::fileRefIDForIdentifier(const KWUUID& classID) const
{
    // Answers 0 for a kind that is not in the table, and before saveFactories has given out
    // numbers.
    std::shared_lock lock(_state->mutex);
    if (const QVFactory* factory = _state->find(classID))
        return factory->fileRefID();
    const auto it = _state->unknownForSaving.find(classID);
    return it == _state->unknownForSaving.end() ? 0 : it->second;
}

void QVFactories::saveFactories(KWSerializerWriteStream& stream) const
{
    // Exclusive although the method is const: it writes numbers into the factories and into
    // unknownForSaving.
    std::unique_lock lock(_state->mutex);
    // Registered factories and kept identifiers in one ascending order.
    std::map<KWUUID, QVFactory*> table;
    for (const auto& [classID, factory] : _state->byID) {
        // Old numbers are reset on all factories, marked or not, so that one left out of this
        // table does not keep its number from the last.
        factory->setFileRefID(0);
        if (factory->needsSaving())
            table.emplace(classID, factory);
    }
    for (auto& [classID, number] : _state->unknownForSaving) {
        number = 0;
        table.emplace(classID, nullptr);
    }
    std::uint32_t number = 0;
    for (const auto& [classID, factory] : table) {
        // With A and C marked, B registered but unmarked and D unknown, A gets 1, C 2 and D 3,
        // while B stays at 0.
        ++number;
        if (factory)
            factory->setFileRefID(number);
        else
            _state->unknownForSaving[classID] = number;
        stream.startElement(kFactoryElement);
        stream.writeAttribute(kFactoryNumberAttribute, number);
        stream.writeAttribute(kFactoryUUIDAttribute, classID);
        stream.endElement();
    }
}

void QVFactories::clearNeedsSaving()
{
    // Call it once the numbers are no longer needed: the unknown identifiers are forgotten along
    // with theirs.
    std::unique_lock lock(_state->mutex);
    for (const auto& entry : _state->byID)
        entry.second->setNeedsSaving(false);
    _state->unknownForSaving.clear();
}

bool QVFactories::isKindOf(const QVFactory& factory, const KWUUID& classID) const
{
    // Locks and hands over to State; findCommonFactory calls State directly because it already
    // holds the lock.
    std::shared_lock lock(_state->mutex);
    return _state->isKindOf(factory, classID);
}
