/*
 * Turns a snapshot of the program's state into the enabled and checked flags of one command. One
 * switch holds the rules and yields nullopt for an id it does not list; EvaluateCommand turns that
 * into a disabled command, and HasRule uses the same nullopt to tell whether a rule exists. The
 * rules read nothing but the UiState, so the caller has to fill it afresh before asking. The queue
 * rules rest on the per-bit counters that StatusCounts gathers.
 */
#include "app/core/main_frame/command_rules.h"

#include <algorithm>
#include <optional>

#include "app/core/main_frame/command_ids.h"
#include "trimora/item.h"

namespace trimora_app {

namespace {

// One fitting item is enough, so a mixed selection keeps the command enabled and the command
// itself has to skip the items that do not fit. An empty selection gives false.
template <class Predicate>
bool AnySelected(const UiState& s, Predicate predicate)
{
    return std::any_of(s.selected.begin(), s.selected.end(), predicate);
}

constexpr CommandState Enabled(bool on) { return {on, false}; }
constexpr CommandState Checked(bool on) { return {true, on}; }

// The rule of id; nullopt for an id without one.
std::optional<CommandState> RuleOf(int32_t id, const UiState& s)
{
    const bool hasSelection = !s.selected.empty();
    switch (id) {
    // Frame
    case ID_QUEUE_START: return Enabled(!s.queueRunning && s.counts.Count(StatusMaskToDo) > 0);
    // Ready items count too, so Stop stays available between two items of a running queue.
    case ID_QUEUE_STOP: return Enabled(s.queueRunning && s.counts.Count(StatusReady | StatusProcessing) > 0);
    case ID_QUEUE_AUTO: return Checked(s.autoQueue);
    case ID_PROPERTY_AUTOSHOW: return Checked(s.autoProperty);
    case ID_VIEW_LOG: return Checked(s.logPaneShown);
    case ID_VIEW_FOLDERTREE: return Checked(s.folderPaneShown);
    case ID_VIEW_APPLOOK_OFF_2007_BLUE:
    case ID_VIEW_APPLOOK_OFF_2007_BLACK:
    case ID_VIEW_APPLOOK_OFF_2007_SILVER:
    case ID_VIEW_APPLOOK_OFF_2007_AQUA:
    // The looks share this case and are compared with the id asked for, so at most one of them
    // carries the mark.
    case ID_VIEW_APPLOOK_WINDOWS_7: return Checked(s.applicationLook == id);
    case ID_COMMON_QUALITY:
    case ID_COMMON_SETTINGS:
    case ID_OUTLOOKADDIN_SETTINGS:
    case ID_HELP:
    case ID_PRODUCT_WEB:
    case ID_PRODUCT_UPDATE:
    case ID_CAPTION_HIDE:
    case ID_APP_ABOUT:
    case ID_APP_EXIT:
    case ID_VIEW_STATUS_BAR:
    case ID_ITEM_FILE_ADD:
    case ID_ITEM_FOLDER_ADD: return Enabled(true);
    case ID_EDIT_CUT: return Enabled(false);
    // View
    case ID_EDIT_PASTE: return Enabled(s.clipboardHasPaths);
    case ID_EDIT_COPY:
    case ID_ITEM_DELETE:
    case ID_ITEM_PROPERTIES: return Enabled(hasSelection);
    case ID_EDIT_SELECT_ALL: return Enabled(s.activeRowCount > 0);
    case ID_ITEM_OPEN_ORIGINAL:
        return Enabled(AnySelected(s, [](const SelectedItemFacts& i) { return i.originalExists; }));
    case ID_ITEM_OPEN_OUTPUT: return Enabled(AnySelected(s, [](const SelectedItemFacts& i) { return i.outputExists; }));
    // The optional is tested first; reading the status without a focused item would be undefined.
    case ID_ITEM_SETTINGS: return Enabled(s.focusedItem && !IsBusyStatus(s.focusedItem->status));
    case ID_ITEM_CLEAR_SETTINGS:
        // Both conditions must hold for the same item: a busy item with own settings beside an
        // idle one without any leaves the command disabled.
        return Enabled(
            AnySelected(s, [](const SelectedItemFacts& i) { return i.hasOwnSettings && !IsBusyStatus(i.status); }));
    case ID_ITEM_REPROCESS:
        return Enabled(AnySelected(
            s, [](const SelectedItemFacts& i) { return (i.status & StatusMaskFinished) != 0 && i.ownedByAppQueue; }));
    case ID_ALLITEM_CLEAR: return Enabled(!s.workerBusy);
    case ID_ITEM_RECYCLE_ORIGINAL:
        return Enabled(AnySelected(s, [](const SelectedItemFacts& i) { return i.originalExists; }));
    case ID_ITEM_DELETE_OUTPUT:
        return Enabled(
            AnySelected(s, [](const SelectedItemFacts& i) { return i.outputExists && !i.outputIsOriginal; }));
    default: return std::nullopt;
    }
}

}  // namespace

// An item counts once under each bit it has set: status 0x5 raises counters 0 and 2. Bits from 16
// up have no counter and are ignored.
void StatusCounts::Add(DWORD status) noexcept
{
    for (size_t bit = 0; bit < byBit.size(); ++bit)
        if (status & (DWORD{1} << bit))
            ++byBit[bit];
}

// Sums counters, not items: after a single Add(0x3), Count(0x3) is 2. That serves the rules, which
// just compare the sum with zero.
int32_t StatusCounts::Count(DWORD mask) const noexcept
{
    int32_t total = 0;
    for (size_t bit = 0; bit < byBit.size(); ++bit)
        if (mask & (DWORD{1} << bit))
            total += byBit[bit];
    return total;
}

CommandState EvaluateCommand(int32_t id, const UiState& state) { return RuleOf(id, state).value_or(Enabled(false)); }

// A default state will do, because whether an id has a case does not depend on the state. Rules
// must therefore cope with an empty selection and no focused item.
bool HasRule(int32_t id) { return RuleOf(id, UiState{}).has_value(); }

}  // namespace trimora_app
