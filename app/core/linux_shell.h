// IShell on a Linux desktop: xdg-open, the freedesktop.org trash, plain deletes.
#pragma once

#include "app/core/shell.h"

namespace trimora_app {

class LinuxShell final : public IShell {
public:
    bool OpenFile(const std::u16string& path) override;
    HRESULT MoveToTrash(const std::u16string& path) override;
    HRESULT DeleteTree(const std::u16string& path) override;
    HRESULT DeleteFile(const std::u16string& path) override;
};

}  // namespace trimora_app
