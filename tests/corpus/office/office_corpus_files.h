// The Office packages of the corpus: every file of office/poi's three folders, the test name of
// each, and which of them are password-protected packages.
#pragma once

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "corpus/support/corpus_files.h"
#include "support/case_name.h"
#include "support/temp_folder.h"

namespace officecorpus {

inline const std::string kCorpus = TRIMORA_OFFICE_CORPUS;

struct CorpusFile {
    std::string folder;  // "with-images", "no-images" or "not-zip"
    std::string name;

    std::string Path() const { return kCorpus + "/" + folder + "/" + name; }
    bool NotZip() const { return folder == "not-zip"; }
};

inline void PrintTo(const CorpusFile& file, std::ostream* out) { *out << file.folder << "/" << file.name; }

inline std::vector<CorpusFile> FilesIn(std::initializer_list<const char*> folders)
{
    std::vector<CorpusFile> files;
    for (const char* folder : folders)
        for (const std::string& name : corpus::SortedNamesIn(kCorpus + "/" + folder))
            files.push_back({folder, name});
    return files;
}

// "with_images_stress004_docx": the folder and the name with every other character as "_".
inline std::string TestNameOf(const CorpusFile& file) { return testsupport::CaseName(file.folder + "_" + file.name); }

// A compound file (the container of old-format documents) whose directory names the stream
// of an encrypted package, found by its UTF-16 name anywhere in the file.
inline bool IsPasswordProtectedPackage(const std::string& path)
{
    static constexpr std::string_view kCompoundSignature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    const std::string bytes = testsupport::ReadBytes(path);
    if (!bytes.starts_with(kCompoundSignature))
        return false;
    std::string name;
    for (const char c : std::string_view("EncryptedPackage"))
        name += std::string{c, '\0'};
    return bytes.find(name) != std::string::npos;
}

}  // namespace officecorpus
