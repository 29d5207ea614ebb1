/*
 * Keeps an observable tree of libraries, sources and groups, and the services that create
 * libraries. A setter stores its value under the object's mutex, releases it and then notifies the
 * observers of that key path, who can read the value back through the getter. The installed
 * service is used if there is one, else a built-in one whose libraries are empty. The fixture
 * service fills its newest library in steps, sources before root groups before objects and icons,
 * each on a thread that has finished when the step returns.
 */
#include <runtime/MediaLibrary.h>

#include <atomic>
#include <deque>
#include <thread>

namespace rt {

// ---- Observation ---------------------------------------------------------------------

MediaObservable::~MediaObservable() = default;

// Each call makes a registration of its own: the same key path and context added twice get two
// tokens, are called twice and need two removals.
MediaObservable::ObserverToken MediaObservable::addObserver(const std::string& keyPath, const void* context,
                                                            Observer observer)
{
    std::lock_guard<std::mutex> lock(_observersMutex);
    const ObserverToken token = _nextToken++;
    _observers.emplace(token, Registration{keyPath, context, std::make_shared<Observer>(std::move(observer))});
    return token;
}

// An unknown token is ignored. A notification that has already copied its calls still reaches the
// removed observer, so its context must stay valid until then.
void MediaObservable::removeObserver(ObserverToken token)
{
    std::lock_guard<std::mutex> lock(_observersMutex);
    _observers.erase(token);
}

std::size_t MediaObservable::observerCount(const std::string& keyPath) const
{
    std::lock_guard<std::mutex> lock(_observersMutex);
    std::size_t count = 0;
    for (const auto& [token, registration] : _observers)
        count += registration.keyPath == keyPath ? 1 : 0;
    return count;
}

void MediaObservable::didChangeValueForKey(const std::string& keyPath)
{
    // Called outside the lock: an observer may register or remove observers.
    std::vector<std::pair<const void*, std::shared_ptr<Observer>>> calls;
    {
        std::lock_guard<std::mutex> lock(_observersMutex);
        for (const auto& [token, registration] : _observers)
            if (registration.keyPath == keyPath)
                calls.emplace_back(registration.context, registration.observer);
    }
    for (const auto& [context, observer] : calls)
        (*observer)(keyPath, this, context);
}

// ---- Objects -------------------------------------------------------------------------

MediaGroup::MediaGroup(std::string identifier, std::string name, std::string typeIdentifier)
    : _identifier(std::move(identifier)), _name(std::move(name)), _typeIdentifier(std::move(typeIdentifier))
{
}

std::optional<std::vector<MediaObject>> MediaGroup::mediaObjects() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _mediaObjects;
}

void MediaGroup::setMediaObjects(std::vector<MediaObject> objects)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _mediaObjects = std::move(objects);
    }
    // Notifying inside the block above would deadlock an observer that calls mediaObjects(), since
    // the mutex is not recursive.
    didChangeValueForKey(kMediaObjectsKeyPath);
}

std::shared_ptr<KWBitmap> MediaGroup::iconImage() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _iconImage;
}

void MediaGroup::setIconImage(std::shared_ptr<KWBitmap> image)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _iconImage = std::move(image);
    }
    didChangeValueForKey(kIconImageKeyPath);
}

MediaSource::MediaSource(std::string identifier) : _identifier(std::move(identifier)) {}

std::shared_ptr<MediaGroup> MediaSource::rootMediaGroup() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _rootMediaGroup;
}

void MediaSource::setRootMediaGroup(std::shared_ptr<MediaGroup> group)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _rootMediaGroup = std::move(group);
    }
    didChangeValueForKey(kRootMediaGroupKeyPath);
}

MediaLibrary::MediaLibrary(Json options) : _options(std::move(options)) {}

std::optional<std::vector<std::shared_ptr<MediaSource>>> MediaLibrary::mediaSources() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _mediaSources;
}

// Gives null before any list is set as well as for an unknown identifier; of duplicates the first
// wins.
std::shared_ptr<MediaSource> MediaLibrary::mediaSourceWithIdentifier(const std::string& identifier) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_mediaSources)
        for (const auto& source : *_mediaSources)
            if (source->mediaSourceIdentifier() == identifier)
                return source;
    return nullptr;
}

void MediaLibrary::setMediaSources(std::vector<std::shared_ptr<MediaSource>> sources)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _mediaSources = std::move(sources);
    }
    didChangeValueForKey(kMediaSourcesKeyPath);
}

// ---- The service ---------------------------------------------------------------------

namespace {
std::atomic<MediaLibraryService*> gInstalledMediaLibraryService{nullptr};
}

MediaLibraryService::~MediaLibraryService() = default;

MediaLibraryService& MediaLibraryService::current()
{
    static EmptyMediaLibraryService empty;
    MediaLibraryService* installed = gInstalledMediaLibraryService.load();
    return installed ? *installed : empty;
}

// Only the pointer is kept, so the service must stay alive while it is installed. Null brings back
// the empty service.
void MediaLibraryService::install(MediaLibraryService* service) { gInstalledMediaLibraryService.store(service); }

std::shared_ptr<MediaLibrary> EmptyMediaLibraryService::makeLibrary(const Json& options)
{
    auto library = std::make_shared<MediaLibrary>(options);
    // An empty list tells "loaded, nothing there" apart from "no list set yet". No observer hears
    // of it, as the library has not been returned.
    library->setMediaSources({});
    return library;
}

// ---- The fixture ---------------------------------------------------------------------

struct FixtureMediaLibraryService::Made {
    std::shared_ptr<MediaLibrary> library;
    /// The delivered sources with the fixture's description of each.
    std::vector<std::pair<std::shared_ptr<MediaSource>, const SourceSpec*>> sources;
    /// Every group made, breadth first, with its description.
    std::vector<std::pair<std::shared_ptr<MediaGroup>, const GroupSpec*>> groups;
};

FixtureMediaLibraryService::FixtureMediaLibraryService(std::vector<SourceSpec> sources) : _sources(std::move(sources))
{
}

FixtureMediaLibraryService::~FixtureMediaLibraryService() = default;

// Deliveries go to the newest library only, so a second call cuts the first library off from later
// ones. The library starts without sources until deliverSources runs.
std::shared_ptr<MediaLibrary> FixtureMediaLibraryService::makeLibrary(const Json& options)
{
    auto made = std::make_shared<Made>();
    made->library = std::make_shared<MediaLibrary>(options);
    std::lock_guard<std::mutex> lock(_mutex);
    _madeOptions.push_back(options);
    _newest = made;
    return made->library;
}

std::vector<Json> FixtureMediaLibraryService::madeOptions() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _madeOptions;
}

std::shared_ptr<MediaLibrary> FixtureMediaLibraryService::newestLibrary() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _newest ? _newest->library : nullptr;
}

std::shared_ptr<MediaGroup> FixtureMediaLibraryService::groupNamed(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    // The list is breadth first within each source, so a root wins over a deeper group of the same
    // name in that source.
    if (_newest)
        for (const auto& [group, spec] : _newest->groups)
            if (group->name() == name)
                return group;
    return nullptr;
}

void FixtureMediaLibraryService::onOwnThread(const std::function<void(Made&)>& step)
{
    std::shared_ptr<Made> made;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // The copy keeps this library's state alive if makeLibrary replaces it meanwhile, and the
        // lock is dropped because a step, or an observer it notifies, may take it again.
        made = _newest;
    }
    if (!made)
        return;
    // Observers run on this thread while the caller blocks in join, so one that waits for the
    // calling thread would hang both. The join also keeps the captured references valid.
    std::thread reporter([&] { step(*made); });
    reporter.join();
}

void FixtureMediaLibraryService::deliverSources()
{
    onOwnThread([this](Made& made) {
        const Json& options = made.library->options();
        const Json* types = options.find(MLMediaLoadSourceTypesKey);
        const Json* included = options.find(MLMediaLoadIncludeSourcesKey);
        const auto wanted = static_cast<std::uint32_t>(types ? types->asNumber() : 0);
        std::vector<std::shared_ptr<MediaSource>> sources;
        made.sources.clear();
        for (const SourceSpec& spec : _sources) {
            // Without the type option every source passes this test; with it, types are matched as
            // bit masks: a wanted value of 5 lets 4 through and drops 2, and 0 drops all.
            if (types && (spec.sourceType & wanted) == 0)
                continue;
            // A value that is not an array is ignored, but an empty array lets no source through.
            if (included && included->isArray()) {
                bool listed = false;
                for (std::size_t i = 0; i < included->size(); ++i)
                    listed = listed || included->at(i).asString() == spec.identifier;
                if (!listed)
                    continue;
            }
            auto source = std::make_shared<MediaSource>(spec.identifier);
            sources.push_back(source);
            // The pointer goes into _sources, which must therefore not change while this
            // description is in use.
            made.sources.emplace_back(source, &spec);
        }
        made.library->setMediaSources(std::move(sources));
    });
}

void FixtureMediaLibraryService::deliverRootGroups()
{
    onOwnThread([this](Made& made) {
        std::vector<std::pair<std::shared_ptr<MediaGroup>, const GroupSpec*>> groups;
        for (auto& [source, spec] : made.sources) {
            // Numbers restart for each source and are taken before the children are built: a root
            // with children A and B, where A has child C, gives /0 to the root, /1 to A, /2 to C
            // and /3 to B.
            int number = 0;
            std::function<std::shared_ptr<MediaGroup>(const GroupSpec&)> build = [&](const GroupSpec& g) {
                auto group = std::make_shared<MediaGroup>(source->mediaSourceIdentifier() + "/" + std::to_string(number++),
                                                          g.name, g.typeIdentifier);
                for (const GroupSpec& child : g.children)
                    group->addChildGroup(build(child));
                return group;
            };
            auto root = build(spec->rootGroup);
            // Breadth first, with each group's description.
            std::deque<std::pair<std::shared_ptr<MediaGroup>, const GroupSpec*>> queue{{root, &spec->rootGroup}};
            while (!queue.empty()) {
                auto [group, groupSpec] = queue.front();
                queue.pop_front();
                groups.emplace_back(group, groupSpec);
                // Index i pairs a child with its description, which relies on childGroups()
                // keeping the order in which build added them.
                for (std::size_t i = 0; i < group->childGroups().size(); ++i)
                    queue.emplace_back(group->childGroups()[i], &groupSpec->children[i]);
            }
            {
                // The groups gathered so far are stored before the root is announced, so an
                // observer of the root can already find them with groupNamed().
                std::lock_guard<std::mutex> lock(_mutex);
                made.groups = groups;
            }
            source->setRootMediaGroup(root);
        }
    });
}

void FixtureMediaLibraryService::deliverObjects()
{
    onOwnThread([this](Made& made) {
        std::vector<std::pair<std::shared_ptr<MediaGroup>, const GroupSpec*>> groups;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            groups = made.groups;
        }
        for (auto& [group, spec] : groups)
            group->setMediaObjects(spec->objects);
    });
}

void FixtureMediaLibraryService::deliverIcons()
{
    onOwnThread([this](Made& made) {
        std::vector<std::pair<std::shared_ptr<MediaGroup>, const GroupSpec*>> groups;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            groups = made.groups;
        }
        // A group without an icon gets no notification, whereas deliverObjects sets and announces
        // even an empty list.
        for (auto& [group, spec] : groups)
            if (spec->iconImage)
                group->setIconImage(spec->iconImage);
    });
}

// Each step reads what an earlier one stored: root groups need the sources, and objects and icons
// need the groups. Without a library all four do nothing.
void FixtureMediaLibraryService::deliverAll()
{
    deliverSources();
    deliverRootGroups();
    deliverObjects();
    deliverIcons();
}

} // namespace rt
