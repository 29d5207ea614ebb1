#pragma once

#include <ui/UiExport.h>

#include <functional>
#include <string>
#include <typeindex>

namespace ui {

/// Interface files by name: each name has a C++ builder that makes the
/// views and controls of one owner class and sets the owner's outlets.
class UI_EXPORT NibRegistry {
public:
    /// Registers the builder of `name` for owners of class Owner; a second
    /// registration under the name replaces the first.
    template <class Owner>
    static void registerBuilder(const std::string& name, std::function<void(Owner&)> builder)
    {
        add(name, std::type_index(typeid(Owner)),
            [builder = std::move(builder)](void* owner) { builder(*static_cast<Owner*>(owner)); });
    }

    /// Runs the builder of `name` for `owner`. False (and logged) when no
    /// builder has the name, or when it was registered for another class of
    /// owner; an exception the builder throws reaches the caller.
    template <class Owner>
    static bool load(const std::string& name, Owner& owner)
    {
        return run(name, std::type_index(typeid(Owner)), &owner);
    }

    static bool contains(const std::string& name);
    static void remove(const std::string& name);

private:
    static void add(const std::string& name, std::type_index ownerType, std::function<void(void*)> builder);
    static bool run(const std::string& name, std::type_index ownerType, void* owner);
};

} // namespace ui
