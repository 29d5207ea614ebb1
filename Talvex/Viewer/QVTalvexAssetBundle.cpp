/*
 * Reads PNG resources of the framework bundle into memory, afresh at each call. A refused name, an
 * absent bundle, an unknown resource and a file that can't be opened all give the same empty
 * result.
 */
#include <Talvex/Viewer/QVTalvexAssetBundle.h>

#include <Talvex/Application/detail/QVTalvexBundle.h>

#include <runtime/Bundle.h>

#include <fstream>
#include <iterator>

QVTalvexAssetBundle::QVTalvexAssetBundle() : HKBundle("org.plexa.Talvex") {}

std::vector<unsigned char> QVTalvexAssetBundle::assetData(const std::string& name) const
{
    // Plain resource names only: never a path.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return {};
    const std::shared_ptr<rt::Bundle> bundle = QVTalvexBundle();
    const std::string path = bundle ? bundle->pathForResource(name, "png") : std::string();
    if (path.empty())
        return {};
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const QVTalvexAssetBundle* QVTalvexAssetBundle::shared()
{
    // Built at the first call and shared from then on; callers must not delete it.
    static const QVTalvexAssetBundle bundle;
    return &bundle;
}
