/*
 * Keeps the saved element of a behaviour that cannot be built and writes it back under a new
 * numbering. Reading goes through keepMissingElement, which has the stream fill a tree, and then
 * sceneNodeDidLoad, which turns the factory numbers in that tree into identifiers. Saving goes the
 * other way: markFactoriesForSerialization registers those identifiers, then writeHeader and
 * writeBody ask for their numbers in the table being written. An object without a kept element
 * saves like any other QVBehavior.
 */
#include <Talvex/Behaviors/QVNULLBehavior.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Document/QVProjectFileScopes.h>

#include <kernwell/KWScope.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamSubtree.h>
#include <paramlink/QVChannelScope.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

enum : std::uint32_t {
    kNbBehaviorElement = 69,
    kNbName = 110,
    kNbID = 111,
    kNbFactoryID = 113,
};

/// The file name of the factory-reference attribute (the behaviour's and the
/// parameters' share it).
const std::string& nbFactoryAttributeName()
{
    static const std::string name = [] {
        for (const KWScope* entry = QVBehaviorScope; entry && entry->name; ++entry)
            if (entry->tag == kNbBehaviorElement && entry->attribute == kNbFactoryID)
                return std::string(entry->name);
        return std::string();
    }();
    return name;
}

// Accepts a whole decimal number that fits 32 bits and leaves `out` alone otherwise. "12" gives
// 12; "12a" fails because parsing stops at the "a", and an empty text fails although strtoul would
// return 0 for it.
bool nbReadNumber(const std::string& text, std::uint32_t& out)
{
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value > 0xFFFFFFFFul)
        return false;
    out = static_cast<std::uint32_t>(value);
    return true;
}

// Goes depth first through the element and everything inside it. The visitor gets the attribute's
// own string, so it can rewrite the value in place, as renumbered() does.
template <class Visit>
void nbEachFactoryAttribute(KWStreamSubtree& tree, const Visit& visit)
{
    if (std::string* value = tree.findAttribute(nbFactoryAttributeName()))
        visit(*value);
    for (KWStreamSubtree& child : tree.children)
        nbEachFactoryAttribute(child, visit);
}

} // namespace

QVNULLBehavior::QVNULLBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVBehavior(factory, name, objectID), _originalName(name)
{
    setName(QVLocalizedString(KWString("NULL Behavior Missing")) + name, false);
}

// `_filling` is not taken over, so a copy never collects references itself; it relies on those the
// source had gathered when it was copied.
QVNULLBehavior::QVNULLBehavior(const QVNULLBehavior& source, std::uint32_t copyFlags)
    : QVBehavior(source, copyFlags), _originalName(source._originalName), _missingFactory(source._missingFactory),
      _readFactoryNumber(source._readFactoryNumber), _kept(source._kept), _references(source._references)
{
}

QVNULLBehavior::~QVNULLBehavior() = default;

QVNULLBehavior& QVNULLBehavior::operator=(const QVBehavior& other)
{
    QVBehavior::operator=(other);
    if (auto* source = dynamic_cast<const QVNULLBehavior*>(&other); source && source != this) {
        _originalName = source->_originalName;
        _missingFactory = source->_missingFactory;
        _readFactoryNumber = source->_readFactoryNumber;
        _kept = source->_kept;
        _references = source->_references;
    }
    return *this;
}

void QVNULLBehavior::keepMissingElement(KWSerializerReadStream& stream, std::uint32_t fileFactoryNumber)
{
    _readFactoryNumber = fileFactoryNumber;
    QVFactories::getInstance().lookupFactoryUUID(fileFactoryNumber, _missingFactory);
    // Both pointers share one tree: the stream fills it through `_filling`, while the rest of the
    // class reads it through the const `_kept`.
    _filling = std::make_shared<KWStreamSubtree>();
    _kept = _filling;
    stream.captureSubtree(_filling);
}

void QVNULLBehavior::sceneNodeDidLoad()
{
    QVBehavior::sceneNodeDidLoad();
    if (!_filling)
        return;
    // The element has been read: note the identifier of every number in it
    // while the file's table is still known.
    QVFactories& factories = QVFactories::getInstance();
    nbEachFactoryAttribute(*_filling, [&](std::string& value) {
        std::uint32_t number = 0;
        KWUUID classID;
        // A number the table does not know gets no reference, and renumbered() later leaves it as
        // it was read.
        if (!nbReadNumber(value, number) || !factories.lookupFactoryUUID(number, classID))
            return;
        const bool known = std::any_of(_references.begin(), _references.end(),
                                       [number](const Reference& r) { return r.readNumber == number; });
        if (!known)
            _references.push_back({number, classID});
    });
    // Dropping the writable pointer ends the filling; a second call then stops after the base
    // class's work.
    _filling.reset();
}

void QVNULLBehavior::markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag)
{
    if (!_kept) {
        QVBehavior::markFactoriesForSerialization(stream, flag);
        return;
    }
    if (getRootChannel()->testFlag(kQVChannelFlagNotSaved))
        return;
    // These are the same identifiers that writeHeader and renumbered() later look up with
    // fileRefIDForIdentifier, so a reference added to one side has to be added to the other.
    QVFactories& factories = QVFactories::getInstance();
    factories.markIdentifierForSaving(_missingFactory);
    for (const Reference& reference : _references)
        factories.markIdentifierForSaving(reference.classID);
}

void QVNULLBehavior::writeHeader(KWSerializerWriteStream& stream, bool flag)
{
    if (!_kept) {
        QVBehavior::writeHeader(stream, flag);
        return;
    }
    stream.pushScope(QVBehaviorScope);
    stream.startElement(kNbBehaviorElement);
    stream.writeAttribute(kNbName, _originalName);
    stream.writeAttribute(kNbID, getInstanceID());
    // The number depends on the file's table, so a hash stream does not get it; otherwise the hash
    // could change with the file.
    if (!stream.isHashStream())
        stream.writeAttribute(kNbFactoryID, QVFactories::getInstance().fileRefIDForIdentifier(_missingFactory));
    stream.popScope();
}

KWStreamSubtree QVNULLBehavior::renumbered() const
{
    // Works on a copy because `_kept` is shared with copies of this behaviour and must keep the
    // numbers as read, which `_references` is keyed by.
    KWStreamSubtree copy = *_kept;
    const QVFactories& factories = QVFactories::getInstance();
    nbEachFactoryAttribute(copy, [&](std::string& value) {
        std::uint32_t number = 0;
        if (!nbReadNumber(value, number))
            return;
        // If 7 was read for a class that has number 3 in the new table, "7" becomes "3".
        for (const Reference& reference : _references)
            if (reference.readNumber == number) {
                value = std::to_string(factories.fileRefIDForIdentifier(reference.classID));
                return;
            }
    });
    return copy;
}

void QVNULLBehavior::writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c)
{
    if (!_kept) {
        QVBehavior::writeBody(stream, a, b, c);
        return;
    }
    // Hash streams see the content as read (numbers differ between files).
    if (stream.isHashStream())
        _kept->writeChildren(stream);
    else
        renumbered().writeChildren(stream);
}
