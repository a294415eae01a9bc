// The desktop's file operations the item commands use.
#pragma once

#include <string>

#include "trimora/types.h"

namespace trimora_app {

class IShell {
public:
    // Opens a file with the desktop's program for it; false when that could not be started.
    virtual bool OpenFile(const std::u16string& path) = 0;
    // Into the trash; the file stays where it is when no trash can take it.
    virtual HRESULT MoveToTrash(const std::u16string& path) = 0;
    // A folder and everything below it; links are removed, never followed.
    virtual HRESULT DeleteTree(const std::u16string& path) = 0;
    // One file or link (never a folder).
    virtual HRESULT DeleteFile(const std::u16string& path) = 0;

protected:
    ~IShell() = default;
};

}  // namespace trimora_app
