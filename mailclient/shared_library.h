// Owner of one handle of dlopen: closed when it goes, unless it was kept loaded on purpose.
#pragma once

#include <dlfcn.h>

#include <string>
#include <utility>

namespace mailclient {

class SharedLibrary {
public:
    SharedLibrary() noexcept = default;
    SharedLibrary(SharedLibrary&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    SharedLibrary& operator=(SharedLibrary&& other) noexcept
    {
        if (this != &other)
            Reset(std::exchange(other.m_handle, nullptr));
        return *this;
    }
    ~SharedLibrary() { Reset(); }

    // RTLD_NOW | RTLD_LOCAL; false with dlerror's text in error.
    bool Open(const std::string& path, std::string& error)
    {
        Reset();
        ::dlerror();
        m_handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) {
            const char* text = ::dlerror();
            error = text ? text : "dlopen failed";
        }
        return m_handle != nullptr;
    }
    // The address of an exported function, or null.
    template <class Function>
    Function Find(const char* name) const noexcept
    {
        if (!m_handle)
            return nullptr;
        return reinterpret_cast<Function>(::dlsym(m_handle, name));
    }
    // Gives the handle up without closing it: the module stays loaded for the process's life.
    void KeepLoaded() noexcept { m_handle = nullptr; }
    void Reset(void* handle = nullptr) noexcept
    {
        if (m_handle)
            ::dlclose(m_handle);
        m_handle = handle;
    }
    explicit operator bool() const noexcept { return m_handle != nullptr; }

private:
    void* m_handle = nullptr;
};

}  // namespace mailclient
