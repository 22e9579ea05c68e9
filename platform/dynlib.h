// Libraries loaded at run time by their Windows file name. "NAME.DLL" is looked for as
// "libname.so" (lower case) on the library search path; a name with a folder keeps its folder.
#pragma once

#include <string>
#include <string_view>

namespace platform {

using HMODULE = void*;

HMODULE LoadLibrary(std::string_view windowsFileName);
void* GetProcAddress(HMODULE module, const char* name);
bool FreeLibrary(HMODULE module);
// The file name that LoadLibrary asks the dynamic loader for.
std::string NativeLibraryName(std::string_view windowsFileName);

} // namespace platform
