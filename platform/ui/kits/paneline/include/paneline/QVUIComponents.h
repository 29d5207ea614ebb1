#pragma once

#include <paneline/PanelineExport.h>
#include <paneline/QVUIComponent.h>

#include <paramlink/QVFactory.h>
#include <paramlink/QVFactoryBase.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

/// The process's registry of interface components: one ordered list, filled
/// during start-up (the core framework, then plug-in bundles as they load).
/// It owns every component it is given and keeps it for the rest of the
/// process: only a test empties the list (removeAllForTesting), and even
/// then the components stay alive.
///
/// Every query walks the list from the front and tests each entry's family
/// by its dynamic type, so a component is found only by the family it
/// belongs to. A null owner identifier never matches: no factory has it.
///
/// Threads: registration runs on the thread that initialises the
/// application, before any document exists; queries run on the main thread.
/// The registry takes no lock.
class PN_EXPORT QVUIComponents {
public:
    /// The one registry of the process (made on first use, never destroyed).
    static QVUIComponents& getInstance();

    /// A registry of its own (tests); the process's is getInstance().
    QVUIComponents();
    ~QVUIComponents();
    QVUIComponents(const QVUIComponents&) = delete;
    QVUIComponents& operator=(const QVUIComponents&) = delete;

    /// Appends component to the list; the registry owns it from then on.
    /// A null component adds nothing.
    void addUIComponent(std::unique_ptr<QVUIComponent> component);

    /// Empties the list, so that the next start-up registers as in a fresh
    /// process (a test program that runs many suites in one process calls
    /// it at a suite's end). The components removed are kept alive until
    /// the registry goes: a controller may still point at one.
    void removeAllForTesting();

    /// The components in list order.
    std::span<QVUIComponent* const> components() const { return _list; }
    std::size_t size() const { return _list.size(); }

    /// The first member of family F whose class identifier is classID.
    template <class F>
    F* findByClassID(const KWUUID& classID) const
    {
        if (classID.isNull())
            return nullptr;
        for (QVUIComponent* entry : _list)
            if (auto* member = dynamic_cast<F*>(entry); member && member->getClassID() == classID)
                return member;
        return nullptr;
    }

    /// The first member of family F whose owner identifier is ownerID.
    template <class F>
    F* findByOwnerID(const KWUUID& ownerID) const
    {
        if (ownerID.isNull())
            return nullptr;
        for (QVUIComponent* entry : _list)
            if (auto* member = dynamic_cast<F*>(entry); member && member->getOwnerID() == ownerID)
                return member;
        return nullptr;
    }

    /// The first member of family F along factory's chain: the factory's own
    /// level first (the whole list), then each parent kind up to the root
    /// (kindChain).
    template <class F>
    F* findAlongFactoryChain(const QVFactory* factory) const
    {
        for (const KWUUID& level : kindChain(factory))
            if (F* member = findByOwnerID<F>(level))
                return member;
        return nullptr;
    }

    /// The first member of family F along the chain of object's factory.
    template <class F>
    F* findAlongFactoryChain(const QVFactoryBase* object) const
    {
        return object ? findAlongFactoryChain<F>(object->getFactory()) : nullptr;
    }

    /// Appends to list (which it does not clear) every member of family F
    /// that belongs to the factory chain of object; a null object adds
    /// nothing. mostSpecificFirst: the object's own level first, then each
    /// parent kind up to the root (kindChain). Otherwise from the root down to
    /// `factory` (or, when it is null, to the object's own factory). Within a
    /// level, list order.
    template <class F>
    void getUIComponents(const QVFactoryBase* object, std::vector<F*>& list, bool mostSpecificFirst,
                         const QVFactory* factory = nullptr) const
    {
        if (!object)
            return;
        const QVFactory* start = mostSpecificFirst || !factory ? object->getFactory() : factory;
        std::vector<KWUUID> chain = kindChain(start);
        if (!mostSpecificFirst)
            std::reverse(chain.begin(), chain.end());
        for (const KWUUID& level : chain)
            for (QVUIComponent* entry : _list)
                if (auto* member = dynamic_cast<F*>(entry);
                    member && !member->getOwnerID().isNull() && member->getOwnerID() == level)
                    list.push_back(member);
    }

    /// Appends every member of family F to list, in list order.
    template <class F>
    void getAllUIComponents(std::vector<F*>& list) const
    {
        for (QVUIComponent* entry : _list)
            if (auto* member = dynamic_cast<F*>(entry))
                list.push_back(member);
    }

    /// factory, then each super factory up to the root; a factory met twice
    /// (a broken table) ends the chain. Empty for null.
    static std::vector<const QVFactory*> factoryChain(const QVFactory* factory);

    /// The kinds the factory-chain queries walk, by identifier: factory's
    /// own, then each parent kind up to the root, also through kinds that no
    /// registered factory stands for (the channel base, the folder kinds), so
    /// that a member owned by such a kind is found from every kind below it.
    /// A kind met twice ends the chain. Empty for null.
    static std::vector<KWUUID> kindChain(const QVFactory* factory);

private:
    std::vector<QVUIComponent*> _list;
    std::vector<QVUIComponent*> _removed; ///< emptied out of _list, still owned

};
