// The files of an unpacked Office package: every file the extraction wrote below the work
// folder, by part name, looked up without regard to ASCII case as the packaging conventions
// compare part names (on Linux the file system itself does not).
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/slimming/office/package_refusal.h"
#include "platform/types.h"
#include "trimora/result_codes.h"

class PackageFiles {
public:
    // Lists every regular file below root. Refused (TRIMORA_E_UNKNOWN_FORMAT, why filled) when
    // two names differ only in case (two names for one part: the package is invalid) or a name
    // is no UTF-8.
    HRESULT Index(std::u16string_view root, PackageRefusal* why = nullptr);

    // The stored name of the part; NULL when the package has no such file.
    const std::string* Find(std::string_view partName) const;
    // Every part name in the listing's order.
    const std::vector<std::string>& Names() const noexcept { return m_names; }
    // The file of a part name.
    std::u16string PathOf(std::string_view partName) const;
    // The part name of a file below the root; empty for a path elsewhere.
    std::string PartNameOf(std::u16string_view path) const;

    // After a file was added or removed by the run.
    void Add(const std::string& partName);
    void Remove(std::string_view partName);

    const std::u16string& Root() const noexcept { return m_root; }

private:
    std::u16string m_root;  // without a trailing "/"
    std::vector<std::string> m_names;
    std::unordered_map<std::string, std::string> m_byFoldedName;
};
