#pragma once

#include <runtime/PropertyList.h>
#include <runtime/RuntimeExport.h>

#include <kernwell/KernwellFwd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rt {

/// The per-user, per-application preference store.
///
/// Values live in four domains, searched in this order for every read:
///
/// 1. Argument: "-Key value" pairs from the command line (`setArguments`);
///    volatile.
/// 2. Application: the application's own values; every setter writes here.
///    Kept in `<folder>/org.plexa.Plexa.plist`.
/// 3. Suite: the values shared by the application family, searched once
///    `addSuite` has added it. Kept in `<folder>/<suite name>.plist`.
/// 4. Registration: the defaults given to `registerDefaults`; volatile, never
///    written to disk.
///
/// Persistent domains are XML property lists read when the store is made (the
/// suite when it is added) and written by `synchronize` and by the destructor.
/// A file that cannot be parsed is renamed with a ".damaged-<UTC time>" suffix,
/// a warning naming it is logged, and the domain starts empty. A file that
/// exists but cannot be read is left alone and never overwritten this run.
///
/// Every member is safe to call from any thread: one mutex guards the
/// in-memory domains, and callbacks run without it held.
class RT_EXPORT UserDefaults {
public:
    enum class Domain { Argument, Application, Suite, Registration };

    /// Name (and file stem) of the application domain.
    static constexpr const char* kApplicationDomainName = "org.plexa.Plexa";
    /// Name of the suite shared by the application family.
    static constexpr const char* kFamilySuiteName = "org.plexa.family";

    using ObserverToken = std::uint64_t;
    /// Called with the key whose effective value changed.
    using Observer = std::function<void(const std::string& key)>;

    /// The process-wide store in `standardFolder()`. Made on first use and
    /// kept for the life of the process; its changes are written at exit.
    static UserDefaults& standard();
    /// $XDG_CONFIG_HOME/plexa when that variable holds an absolute path, else
    /// $HOME/.config/plexa (the home folder from the password database when
    /// HOME is unset); empty when no home folder is known.
    static std::string standardFolder();

    /// A store kept in `folder` (made with mode 0700 on the first write when
    /// missing). An empty folder gives a store that never touches the disk.
    explicit UserDefaults(std::string folder);
    /// Writes changed persistent domains.
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    const std::string& folder() const;
    /// The file of a persistent domain; empty for the volatile domains, for
    /// the suite before it is added, and for a store without a folder.
    std::string pathForDomain(Domain domain) const;

    // -- Domains -------------------------------------------------------------

    /// Adds the entries to the registration domain (replacing entries with the
    /// same keys). They answer a read only when no other domain holds the key.
    void registerDefaults(const PropertyList::Dictionary& defaults);

    /// Replaces the argument domain with the "-Key value" pairs of
    /// `arguments` (the program name not included). Values are kept as
    /// strings; the typed reads convert them. An argument that starts with "-"
    /// followed by a letter begins a new pair, so a key with no value ("-flag")
    /// is skipped; "-5" is a value. Arguments outside pairs are ignored.
    void setArguments(const std::vector<std::string>& arguments);

    /// Adds the suite `name` to the search list, after the application domain,
    /// reading its file. Adding the suite already added does nothing.
    /// @throws KWIllegalArgumentException when the name is not a plain file
    ///         name (letters, digits, ".", "-", "_"; no leading "."), names the
    ///         application domain, or another suite was added before.
    void addSuite(const std::string& name = kFamilySuiteName);
    /// The suite's name, empty before one is added.
    std::string suiteName() const;

    // -- Reads (missing keys read false, 0 or nothing) -----------------------

    /// The effective value: the first domain in search order holding the key;
    /// null when none does.
    PropertyList objectForKey(const std::string& key) const;
    /// Whether some domain holds a value for the key.
    bool defaultExistsForKey(const std::string& key) const { return !objectForKey(key).isNull(); }
    /// The value held by one domain (null when it holds none).
    PropertyList objectForKey(const std::string& key, Domain domain) const;

    /// True for a stored true, a non-zero number, and the strings "YES" and
    /// "true" or numbers written as strings that are not zero ("1", "200");
    /// false for everything else, including "NO", "false" and "0". Letter
    /// case and surrounding white space do not matter.
    bool boolForKey(const std::string& key) const;
    /// Integers as stored; reals truncated toward zero (clamped to the 64-bit
    /// range, NaN reads 0); true reads 1; strings holding a whole number
    /// ("200") or a real ("1.8" reads 1). Anything else reads 0.
    std::int64_t integerForKey(const std::string& key) const;
    /// As doubleForKey, narrowed to a 32-bit float ("0.2" reads 0.2f).
    float floatForKey(const std::string& key) const;
    /// Reals and integers as numbers; true reads 1; strings holding a number
    /// ("1.555555555", "200"). Anything else reads 0.
    double doubleForKey(const std::string& key) const;
    /// Strings as stored. Numbers are given as their text, as the platform
    /// store does: integers in decimal, reals in the shortest form that reads
    /// back as the same double, truth values as "1" or "0". Nothing for a
    /// missing key and for data, dates, arrays and dictionaries.
    std::optional<std::string> stringForKey(const std::string& key) const;
    /// The value when it is of that kind; nothing otherwise.
    std::optional<PropertyList::Array> arrayForKey(const std::string& key) const;
    std::optional<PropertyList::Dictionary> dictionaryForKey(const std::string& key) const;
    std::optional<PropertyList::Data> dataForKey(const std::string& key) const;

    // -- Writes --------------------------------------------------------------

    /// Stores `value` in the application domain; a null value removes the key
    /// from it. Observers of the key hear of it when the effective value
    /// changes.
    void setObject(const std::string& key, const PropertyList& value);
    /// Stores into the given domain (the suite must have been added).
    /// @throws KWIllegalArgumentException for the suite before `addSuite`.
    void setObject(const std::string& key, const PropertyList& value, Domain domain);
    void setBool(const std::string& key, bool value);
    void setInteger(const std::string& key, std::int64_t value);
    /// Stored as a real holding exactly the float's value.
    void setFloat(const std::string& key, float value);
    void setDouble(const std::string& key, double value);
    void setString(const std::string& key, const std::string& value);
    /// Removes the key from the application domain; other domains may still
    /// answer for it.
    void removeObject(const std::string& key);

    /// Writes every persistent domain changed since it was last written:
    /// each to a temporary file in the same folder (mode 0600), flushed to the
    /// disk, then renamed over the old file. A value that cannot be written
    /// (see PropertyList::writeXML) is left out of the file with a warning.
    /// Answers false, with a logged warning, when a file could not be written;
    /// that domain is tried again on the next call.
    bool synchronize();

    // -- Listing -------------------------------------------------------------

    /// Every key of every domain in the search list (registration included),
    /// sorted, each once.
    std::vector<std::string> allKeys() const;
    /// The keys of one domain, sorted.
    std::vector<std::string> keys(Domain domain) const;

    // -- Colours -------------------------------------------------------------

    /// The archive of a colour: "KWC1" then red, green, blue and alpha in sRGB
    /// as little-endian doubles (36 bytes). Nothing when the colour cannot be
    /// converted to sRGB (no colour space, or neither RGB nor grey).
    static std::optional<PropertyList::Data> archiveColor(const KWColor& color);
    /// Decodes an archive into an sRGB colour; false (out untouched) when the
    /// data is not a well-formed archive with finite components.
    static bool unarchiveColor(const PropertyList::Data& data, KWColor& out);

    /// Stores the colour's archive; when it has none, removes the key.
    void setColor(const std::string& key, const KWColor& color);
    /// The stored colour (in sRGB); nothing when the key is missing or its
    /// value is not a readable archive. `error` (when given) is set true
    /// exactly when a value is present but unreadable.
    std::optional<KWColor> colorForKey(const std::string& key, bool* error = nullptr) const;
    /// As above, answering `defaultColor` when there is no readable colour.
    KWColor colorForKey(const std::string& key, const KWColor& defaultColor, bool* error = nullptr) const;
    /// Removes from the application domain each key whose effective value is
    /// present but not a readable colour archive; answers the keys removed.
    std::vector<std::string> removeUnreadableColors(const std::vector<std::string>& keys);

    // -- Observation ---------------------------------------------------------

    /// Calls `callback` after every write that changes the effective value of
    /// `key`. Calls are posted to the main loop, or made at once on the
    /// writing thread when no main loop is installed. A write that leaves the
    /// effective value as it was calls nothing.
    ObserverToken addObserver(const std::string& key, Observer callback);
    /// Stops calls to the observer, including calls already posted but not yet
    /// run. Unknown tokens are ignored.
    void removeObserver(ObserverToken token);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace rt
