// Files with an Office extension that are no zip package: an encrypted Office document is a
// compound file holding the streams "EncryptionInfo" and "EncryptedPackage"; an old binary
// document is a compound file without them.
#pragma once

#include <string>
#include <string_view>

enum class CompoundFileKind { NotCompound, Encrypted, Other, Damaged };

// What the file at path is, and for a compound file the reason in a sentence (when reason is
// given). A compound file whose directory cannot be read, or whose directory chain loops, is
// Damaged; the chain is walked at most once through each sector it can name.
CompoundFileKind ExamineCompoundFile(std::u16string_view path, std::string* reason = nullptr) noexcept;
