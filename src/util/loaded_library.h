#pragma once
// A shared library loaded when it is first needed rather than at start (header only, for the
// Linux adapters): a library that only some paths use (printing) then costs neither start-up
// time nor memory in the runs that never take those paths.

#include <dlfcn.h>

#include <memory>

class LoadedLibrary {
public:
    // Loads the library by its file name (its SONAME); Loaded() says whether that worked. The
    // library is never unloaded: the types it registered stay valid for the whole process.
    explicit LoadedLibrary(const char* fileName)
        : handle_(dlopen(fileName, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {}

    bool Loaded() const { return handle_ != nullptr; }

    // The library's function of that name as a pointer of the given type, or nullptr when the
    // library or the name is missing.
    template <class FunctionPointer>
    FunctionPointer Find(const char* name) const {
        if (!handle_) return nullptr;
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): dlsym's documented use
        return reinterpret_cast<FunctionPointer>(dlsym(handle_.get(), name));
    }

private:
    struct Close {
        void operator()(void* handle) const noexcept { dlclose(handle); }
    };
    std::unique_ptr<void, Close> handle_;
};
