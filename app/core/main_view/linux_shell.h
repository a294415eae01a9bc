// IShell on a Linux desktop: xdg-open, the freedesktop.org trash, plain deletes.
#pragma once

#include <string_view>

#include "app/core/main_view/shell.h"

namespace trimora_app {

class LinuxShell final : public IShell {
public:
    bool OpenFile(const std::u16string& path) override;
    // An http or https address in the desktop's browser; false for anything else.
    bool OpenAddress(std::string_view address);
    HRESULT MoveToTrash(const std::u16string& path) override;
    HRESULT DeleteTree(const std::u16string& path) override;
    HRESULT DeleteFile(const std::u16string& path) override;
};

}  // namespace trimora_app
