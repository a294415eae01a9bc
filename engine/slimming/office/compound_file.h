// Files with an Office extension that are no zip package: an encrypted Office document is a
// compound file holding the streams "EncryptionInfo" and "EncryptedPackage"; an old binary
// document is a compound file without them.
#pragma once

#include <string_view>

enum class CompoundFileKind { NotCompound, Encrypted, Other };

// What the file at path is; a compound file whose directory cannot be read is Other.
CompoundFileKind ExamineCompoundFile(std::u16string_view path) noexcept;
