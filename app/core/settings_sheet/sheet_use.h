// The three uses of the settings sheet: the system settings of the application queue, the mail
// add-in's settings over a temporary queue loaded from the mail settings file, and the own
// settings of one item. Each says what the sheet shows, fills the current slots, and after OK
// hands the edited slots back to where they came from.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "app/core/app_context.h"
#include "app/core/settings_sheet/page_layouts.h"
#include "app/core/settings_sheet/sheet_slots.h"
#include "trimora/com_ptr.h"
#include "trimora/folder.h"
#include "trimora/item.h"
#include "trimora/queue.h"

namespace trimora_app {

enum class SheetKind { System, Mail, Item };

class SheetUse {
public:
    // The application queue's settings. E_INVALIDARG when the context has no queue.
    static HRESULT ForSystem(AppContext& context, SheetUse& out);
    // A new queue with the mail settings file loaded (the defaults when it cannot be read), the
    // default conversions, and the add-in switch as registered.
    static HRESULT ForMail(SheetUse& out);
    // The settings item resolves now, its own or else its owner's. E_INVALIDARG without an item.
    static HRESULT ForItem(AppContext& context, ITrimoraItem* item, SheetUse& out);

    SheetKind Kind() const noexcept { return m_kind; }
    std::string_view Title() const noexcept;
    const std::array<SheetPage, 3>& Pages() const noexcept { return m_pages; }
    SheetSlots& Slots() noexcept { return m_slots; }
    const SheetSlots& Slots() const noexcept { return m_slots; }
    // The add-in page's switch: set when the mail sheet opens, read when it is committed.
    bool AddinSwitch() const noexcept { return m_addinSwitch; }
    void SetAddinSwitch(bool on) noexcept { m_addinSwitch = on; }

    // After OK: every edited slot that is set goes to its setter. The mail sheet also sets the
    // add-in registration and saves the mail settings file, on every OK; the result is the first
    // failure of those two. A mail settings file that was there but could not be read is first put
    // aside under a new name, and is never replaced when that fails; Notice says what happened.
    HRESULT Commit();
    // What the user is told after Commit; empty when all went as usual.
    const std::string& Notice() const noexcept { return m_notice; }

private:
    void LoadQueue(ITrimoraQueue& queue);
    void CommitSystem();
    HRESULT CommitMail();
    void CommitItem();

    SheetKind m_kind = SheetKind::System;
    std::array<SheetPage, 3> m_pages{SheetPage::FileNames, SheetPage::TargetTypes, SheetPage::Images};
    SheetSlots m_slots;
    ComPtr<ITrimoraQueue> m_queue;  // the application queue, or the mail sheet's own
    ComPtr<ITrimoraItem> m_item;
    ComPtr<ITrimoraFolder> m_folder;  // the item as a folder or archive
    bool m_addinSwitch = false;
    bool m_mailFileUnreadable = false;  // the mail sheet opened over defaults, the file being there
    std::string m_notice;
};

}  // namespace trimora_app
