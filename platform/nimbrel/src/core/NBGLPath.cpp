#include <nimbrel/core/NBGLPath.h>

#include <map>
#include <mutex>
#include <string>

namespace {

struct GLPathTable {
    std::mutex mutex;
    std::map<std::string, NBGLPath, std::less<>> paths;
};

// Never destroyed: render-queue workers may look a path up while exit
// destroys static objects.
GLPathTable& glPathTable()
{
    static GLPathTable* table = new GLPathTable;
    return *table;
}

} // namespace

void NBRegisterGLPath(const char* className, const NBGLPath& path)
{
    GLPathTable& t = glPathTable();
    std::lock_guard lock(t.mutex);
    t.paths[className] = path;
}

const NBGLPath* NBFindGLPath(const char* className)
{
    if (!className)
        return nullptr;
    GLPathTable& t = glPathTable();
    std::lock_guard lock(t.mutex);
    auto it = t.paths.find(std::string_view(className));
    // Entries are never erased, so the address stays valid.
    return it == t.paths.end() ? nullptr : &it->second;
}
