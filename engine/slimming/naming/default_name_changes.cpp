// The queue's default rule pairs.
#include "engine/slimming/naming/default_name_changes.h"

#include "engine/foundation/guarded_call.h"
#include "engine/slimming/naming/file_name_change.h"
#include "engine/slimming/naming/file_name_change_pair.h"

namespace {

// An original rule that only removes the file (delete or recycle path), extension kept, no flags.
ComPtr<ITrimoraFileNameChanges> PairRemovingOriginal(const char16_t* specialPath) noexcept
{
    return GuardedCall(nullptr, [&]() -> ComPtr<ITrimoraFileNameChanges> {
        FileNameChangeFields fields;
        // MakeNewName matches this text exactly and answers delete or recycle before it looks at
        // prefix, suffix or extension.
        fields.path = specialPath;
        const ComPtr<ITrimoraFileNameChange> original = NewFileNameChange(std::move(fields));
        // Stop here: a null original passed on would mean the default rule, and the pair would
        // then no longer remove the file.
        if (!original)
            return nullptr;
        return NewFileNameChanges(original.Get(), nullptr);
    });
}

}  // namespace

ComPtr<ITrimoraFileNameChanges> MakeDefaultFolderFileNameChanges() noexcept
{
    // Apply turns this path into DeletePath with its second argument true, while the delete path
    // goes to DeleteExistingPath.
    return PairRemovingOriginal(FileNameChangeRecycleUrl);
}

ComPtr<ITrimoraFileNameChanges> MakeDefaultArchivedFileNameChanges() noexcept
{
    return PairRemovingOriginal(FileNameChangeDeleteUrl);
}

// Null stands for a default rule on either side, so neither removes the folder.
ComPtr<ITrimoraFileNameChanges> MakeDefaultFolderNameChanges() noexcept { return NewFileNameChanges(nullptr, nullptr); }

ComPtr<ITrimoraFileNameChanges> MakePackageImageNameChanges() noexcept { return NewFileNameChanges(nullptr, nullptr); }
