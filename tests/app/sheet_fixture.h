// A context with the default settings in a private home, and helpers to open the settings sheet
// on it and to read the records the sheet hands back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "app/core/app_context.h"
#include "app/core/settings_sheet/settings_sheet.h"
#include "app_fixture.h"

class SheetTest : public ContextTest {
protected:
    std::unique_ptr<trimora_app::SettingsSheet> SystemSheet()
    {
        trimora_app::SheetUse use;
        EXPECT_EQ(trimora_app::SheetUse::ForSystem(context, use), S_OK);
        return std::make_unique<trimora_app::SettingsSheet>(std::move(use));
    }

    ITrimoraQueue* Queue() const { return context.Queue(); }
    ComPtr<ITrimoraParams> FileList() const
    {
        ComPtr<ITrimoraParams> list;
        Queue()->GetFileParams(list.Put(), nullptr, nullptr);
        return list;
    }
    ComPtr<ITrimoraParams> FolderFileList() const
    {
        ComPtr<ITrimoraParams> list;
        Queue()->GetFolderFileParams(list.Put(), nullptr, nullptr, false);
        return list;
    }
    ComPtr<ITrimoraFileNameChanges> FilePair() const
    {
        ComPtr<ITrimoraFileNameChanges> pair;
        Queue()->GetFileParams(nullptr, pair.Put(), nullptr);
        return pair;
    }
    ComPtr<ITrimoraFileNameChanges> FolderPair() const
    {
        ComPtr<ITrimoraFileNameChanges> pair;
        Queue()->GetFileParams(nullptr, nullptr, pair.Put());
        return pair;
    }
    // The all-conversions record for target and stored new type.
    ITrimoraParam* Conversion(TrimoraDataType target, TrimoraDataType newType) const
    {
        return context.AllConversions()->FindExact(target, newType);
    }
};

// Any record as the largest kind, the fields past its own size 0.
inline TrimoraParamForImage Full(const TrimoraParam* record)
{
    TrimoraParamForImage full;
    std::memset(static_cast<void*>(&full), 0, sizeof full);
    if (record)
        std::memcpy(static_cast<void*>(&full), record, std::min<size_t>(record->cbSize, sizeof full));
    return full;
}

inline TrimoraParamForImage RecordIn(ITrimoraParams* list, TrimoraDataType type)
{
    ITrimoraParam* param = list ? list->FindByType(type, false) : nullptr;
    EXPECT_NE(param, nullptr) << std::hex << type;
    return Full(param ? param->GetRecord(0) : nullptr);
}

// The row of the target-type page that stands for the all-conversions record conversion.
inline size_t RowOf(const trimora_app::TargetTypeSettingsPage& page, ITrimoraParams* all, ITrimoraParam* conversion)
{
    const auto& rows = page.Rows();
    for (size_t i = 0; i < rows.size(); ++i)
        if (all->GetItem(rows[i].id) == conversion)
            return i;
    ADD_FAILURE() << "no row for the conversion";
    return rows.size();
}
