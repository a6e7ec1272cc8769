#pragma once

#include <dlfcn.h>

#include <type_traits>

// Sets aFunction to the library's function of that name; false (and null) when it has none.
template <typename Function>
bool ResolveLibraryFunction(void *aLibrary, Function &aFunction, const char *aName)
{
    static_assert(std::is_pointer_v<Function>);
    aFunction = reinterpret_cast<Function>(::dlsym(aLibrary, aName));
    return aFunction != nullptr;
}
