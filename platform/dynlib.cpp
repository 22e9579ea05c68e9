/*
 * Turns Windows library file names into shared-object names and loads them through dlopen, dlsym
 * and dlclose. NativeLibraryName changes backslashes to slashes and keeps the folder;
 * NativeFileName rewrites only the last part of the name.
 */
#include "platform/dynlib.h"

#include <algorithm>
#include <cctype>
#include <dlfcn.h>

namespace platform {
namespace {

std::string ToLower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// "NAME.DLL" (or "NAME" without extension) becomes "libname.so"; a name that already has
// the Linux form is kept.
std::string NativeFileName(std::string_view file) {
    // Names such as "libfoo.so" or "libfoo.so.1" are kept exactly, case included.
    if (EndsWith(file, ".so") || file.find(".so.") != std::string_view::npos)
        return std::string(file);
    std::string base = ToLower(file);
    // "Foo.DLL" becomes "foo", then "libfoo.so"; "Foo" also gives "libfoo.so".
    if (EndsWith(base, ".dll"))
        base.resize(base.size() - 4);
    return "lib" + base + ".so";
}

} // namespace

std::string NativeLibraryName(std::string_view windowsFileName) {
    std::string path(windowsFileName);
    std::replace(path.begin(), path.end(), '\\', '/');
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return NativeFileName(path);
    // "Sub\\Foo.dll" gives "Sub/libfoo.so", with the folder's case kept.
    return path.substr(0, slash + 1) + NativeFileName(std::string_view(path).substr(slash + 1));
}

HMODULE LoadLibrary(std::string_view windowsFileName) {
    const std::string native = NativeLibraryName(windowsFileName);
    // With RTLD_NOW, a missing symbol fails the load itself rather than the first call.
    return dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* GetProcAddress(HMODULE module, const char* name) {
    if (module == nullptr || name == nullptr)
        return nullptr;
    return dlsym(module, name);
}

bool FreeLibrary(HMODULE module) {
    // A null module gives false without calling dlclose.
    return module != nullptr && dlclose(module) == 0;
}

} // namespace platform
