// Where a mail's attachment is saved: its file name as one safe component of the mail's
// folder, a free name beside the attachments saved before it, and the name it is attached
// under again once slimmed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "trimora/data_types.h"

namespace trimora_mail {

// The longest file name, in bytes, the folder's file system takes.
inline constexpr size_t kNameByteLimit = 255;

// The attachment's name reduced to its last component (after the last '/' or '\'), with
// control characters and unpaired surrogates replaced by '_'; "", "." and ".." become
// "attachment". Its byte form is shortened to kNameByteLimit (the stem, never the extension).
std::u16string SafeAttachmentName(std::u16string_view fileName);

// The engine's type for a file of the name (DataTypeUnsupported: not a target).
TrimoraDataType AttachmentTypeOf(std::u16string_view name);

// The name an attachment is shown under: displayName, else fileName, with each NUL replaced by
// '_' (the client takes a name as a C string, and mail readers end a name there).
std::u16string ShownAttachmentName(std::u16string_view displayName, std::u16string_view fileName);

// name as one file system takes it: with "(number)" before its extension from number 2 on
// ("a(2).pdf", "README(2)"), its stem shortened so that the whole fits kNameByteLimit.
std::u16string NumberedName(std::u16string_view name, int number);

// The paths of one mail folder's saved attachments. The engine writes a slimmed file beside
// its source under the same stem with the new type's extension (replacing what is there), so no
// two saved files may end under one name: not two of one name, and not two images of one stem
// (a bitmap's output "a.png" would replace the attachment "a.png"). Other files of one stem
// ("report.pdf", "report.docx") keep their names.
class AttachmentPaths {
public:
    explicit AttachmentPaths(std::u16string folder) : m_folder(std::move(folder)) {}

    // The folder (no trailing '/') joined with name or, while something is there (a link
    // counts) or an earlier file could end under the same name, "name(2).ext", "name(3).ext" and
    // so on; every name fits kNameByteLimit (the stem is shortened). Empty when no name is free
    // or the result would not lie directly in the folder.
    std::u16string Claim(std::u16string_view name);

private:
    bool IsTaken(const std::u16string& path, std::u16string_view key) const;

    std::u16string m_folder;
    // What each claimed file may end as: an image's stem, another file's name (case folded).
    std::vector<std::u16string> m_keys;
};

// The extension of a file name or path: from the last '.' of its last component (that '.'
// included), empty when there is none.
std::u16string_view ExtensionOf(std::u16string_view path);

// The name a slimmed attachment is shown under: displayName as it was, or, when the output's
// extension differs from the saved file's (a bitmap that became a PNG) and displayName ends with
// the saved file's extension (case ignored), with the output's extension in its place.
std::u16string DisplayNameForOutput(std::u16string_view displayName, std::u16string_view savedPath,
                                    std::u16string_view outputPath);

// A name folded as the engine compares names that ignore case.
std::u16string FoldedName(std::u16string_view name);

// A slimmed attachment's name that keeps its old extension in the stem: displayName with
// newExtension appended ("pic.bmp" + ".png": "pic.bmp.png"), from number 2 on with "(number)"
// before it ("pic.bmp(2).png").
std::u16string KeptExtensionName(std::u16string_view displayName, std::u16string_view newExtension, int number);

// The file name a slimmed attachment is sent under: the name it is shown under as one safe
// component, with the output's extension appended when it does not end with one of the output
// type's own; never the mail folder's numbered name.
std::u16string SentFileName(std::u16string_view shownName, std::u16string_view outputPath);

}  // namespace trimora_mail
