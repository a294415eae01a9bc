/*
 * Checks when each command is enabled or checked, and that the command table and the rules agree.
 * The first test builds plain UiState values with the small helpers below and passes them to
 * EvaluateCommand, so no window or running queue is involved. The second walks DesktopCommands,
 * collects the ids it meets, and uses that set to find rules without a row. A new command
 * therefore needs a row and a rule together, and a case in the first test if its behaviour is to
 * be pinned down.
 */
#include <gtest/gtest.h>

#include <set>

#include "app/core/main_frame/command_ids.h"
#include "app/core/main_frame/command_rules.h"
#include "app/core/main_frame/command_table.h"
#include "app/core/strings.h"
#include "trimora/item.h"

using namespace trimora_app;

namespace {

// Builds the tally through StatusCounts::Add, so the states under test are counted by the type's
// own logic and not by fields set by hand.
StatusCounts Counts(std::initializer_list<DWORD> statuses)
{
    StatusCounts counts;
    for (DWORD s : statuses)
        counts.Add(s);
    return counts;
}

// Sets the status alone; the other facts keep their defaults, which the cases below rely on when
// they change a single fact.
SelectedItemFacts Item(DWORD status)
{
    SelectedItemFacts facts;
    facts.status = status;
    return facts;
}

// Lets a table row state just the fields that differ from a default UiState. The change has to
// take its argument by reference, or it would edit a copy and the row would test the defaults. It
// runs at once, so lambdas may capture the test's locals by reference.
template <class Change>
UiState With(Change change)
{
    UiState s;
    change(s);
    return s;
}

// One row: the state to evaluate and the pair of flags expected for it. The id is a plain integer,
// so a value that belongs to no command can be tried as well.
struct RuleCase {
    const char* what;
    int32_t id;
    UiState state;
    CommandState expected;
};

// The first flag is enabled, the second checked. A switch that is off is still enabled: automatic
// start expects kOn when off and kChecked when on.
constexpr CommandState kOff{false, false};
constexpr CommandState kOn{true, false};
constexpr CommandState kChecked{true, true};

}  // namespace

TEST(CommandRules, EveryRuleOfTheFrameAndTheView)
{
    const SelectedItemFacts done = Item(StatusDone);
    const SelectedItemFacts processing = Item(StatusProcessing);
    // The facts from here on copy an earlier one and change one field, so a differing result for
    // the same command points to that field.
    SelectedItemFacts withSettings = done;
    withSettings.hasOwnSettings = true;
    // Has settings of its own just like withSettings, so only the processing status can disable
    // clearing them.
    SelectedItemFacts busyWithSettings = processing;
    busyWithSettings.hasOwnSettings = true;
    SelectedItemFacts original = done;
    original.originalExists = true;
    SelectedItemFacts output = done;
    output.outputExists = true;
    // Copied from output, so the output still exists; being the original is what must block its
    // deletion.
    SelectedItemFacts outputInPlace = output;
    outputInPlace.outputIsOriginal = true;
    SelectedItemFacts child = done;
    child.ownedByAppQueue = false;

    // Most rules appear as a pair, one state that enables the command and a near neighbour that
    // does not. Clearing the lists depends on workerBusy and not on queueRunning: it stays enabled
    // in a running queue without a busy worker, and is disabled while a worker is still busy after
    // a stop.
    const RuleCase cases[] = {
        {"start: stopped with a ready item", ID_QUEUE_START, With([](UiState& s) { s.counts = Counts({StatusReady}); }),
         kOn},
        {"start: stopped with a failed item", ID_QUEUE_START,
         With([](UiState& s) { s.counts = Counts({StatusFailed}); }), kOn},
        {"start: nothing to do", ID_QUEUE_START, With([](UiState& s) { s.counts = Counts({StatusDone}); }), kOff},
        {"start: while running", ID_QUEUE_START, With([](UiState& s) {
             // A ready item is waiting, so it is the running queue that turns the command off.
             s.queueRunning = true;
             s.counts = Counts({StatusReady});
         }),
         kOff},
        {"stop: running with a processing item", ID_QUEUE_STOP, With([](UiState& s) {
             s.queueRunning = true;
             s.counts = Counts({StatusProcessing});
         }),
         kOn},
        {"stop: running, only failed items", ID_QUEUE_STOP, With([](UiState& s) {
             // A failed item is enough to start a stopped queue, but it gives a running one
             // nothing to stop.
             s.queueRunning = true;
             s.counts = Counts({StatusFailed});
         }),
         kOff},
        {"stop: not running", ID_QUEUE_STOP, With([](UiState& s) { s.counts = Counts({StatusReady}); }), kOff},
        {"auto: checked when on", ID_QUEUE_AUTO, With([](UiState& s) { s.autoQueue = true; }), kChecked},
        {"auto: unchecked when off", ID_QUEUE_AUTO, UiState{}, kOn},
        {"auto property", ID_PROPERTY_AUTOSHOW, With([](UiState& s) { s.autoProperty = true; }), kChecked},
        {"log pane", ID_VIEW_LOG, With([](UiState& s) { s.logPaneShown = true; }), kChecked},
        {"folder pane hidden", ID_VIEW_FOLDERTREE, UiState{}, kOn},
        {"look: current", ID_VIEW_APPLOOK_WINDOWS_7, With([](UiState& s) { s.applicationLook = 219; }), kChecked},
        {"look: another", ID_VIEW_APPLOOK_OFF_2007_BLUE, With([](UiState& s) { s.applicationLook = 219; }), kOn},
        {"quality always", ID_COMMON_QUALITY, UiState{}, kOn},
        {"settings always", ID_COMMON_SETTINGS, UiState{}, kOn},
        {"add-in settings always", ID_OUTLOOKADDIN_SETTINGS, UiState{}, kOn},
        {"help always", ID_HELP, UiState{}, kOn},
        {"web always", ID_PRODUCT_WEB, UiState{}, kOn},
        {"update always", ID_PRODUCT_UPDATE, UiState{}, kOn},
        {"add file always", ID_ITEM_FILE_ADD, UiState{}, kOn},
        {"add folder always", ID_ITEM_FOLDER_ADD, UiState{}, kOn},
        {"cut never", ID_EDIT_CUT, With([](UiState& s) { s.selected = {Item(StatusReady)}; }), kOff},
        {"paste: clipboard has paths", ID_EDIT_PASTE, With([](UiState& s) { s.clipboardHasPaths = true; }), kOn},
        {"paste: clipboard without paths", ID_EDIT_PASTE, UiState{}, kOff},
        {"copy: a selection in the report", ID_EDIT_COPY, With([&](UiState& s) {
             s.activeTab = ActiveTab::Report;
             s.selected = {done};
         }),
         kOn},
        {"copy: no selection", ID_EDIT_COPY, UiState{}, kOff},
        {"select all: rows", ID_EDIT_SELECT_ALL, With([](UiState& s) { s.activeRowCount = 2; }), kOn},
        {"select all: empty list", ID_EDIT_SELECT_ALL, UiState{}, kOff},
        {"delete rows: a selection", ID_ITEM_DELETE, With([&](UiState& s) { s.selected = {processing}; }), kOn},
        {"properties: a selection", ID_ITEM_PROPERTIES, With([&](UiState& s) { s.selected = {done}; }), kOn},
        {"properties: none", ID_ITEM_PROPERTIES, UiState{}, kOff},
        {"open original: exists", ID_ITEM_OPEN_ORIGINAL, With([&](UiState& s) {
             // The first item has no original on disk and the second has one: a single suitable
             // item in the selection is enough.
             s.selected = {done, original};
         }),
         kOn},
        {"open original: gone", ID_ITEM_OPEN_ORIGINAL, With([&](UiState& s) { s.selected = {done}; }), kOff},
        {"open output: exists", ID_ITEM_OPEN_OUTPUT, With([&](UiState& s) { s.selected = {output}; }), kOn},
        {"item settings: idle item", ID_ITEM_SETTINGS, With([&](UiState& s) { s.focusedItem = done; }), kOn},
        {"item settings: item being processed", ID_ITEM_SETTINGS, With([&](UiState& s) { s.focusedItem = processing; }),
         kOff},
        {"item settings: stopping item", ID_ITEM_SETTINGS,
         With([](UiState& s) { s.focusedItem = Item(StatusStopping); }), kOff},
        {"item settings: nothing focused", ID_ITEM_SETTINGS, UiState{}, kOff},
        {"clear settings: own settings", ID_ITEM_CLEAR_SETTINGS, With([&](UiState& s) { s.selected = {withSettings}; }),
         kOn},
        {"clear settings: only on a processing item", ID_ITEM_CLEAR_SETTINGS,
         With([&](UiState& s) { s.selected = {busyWithSettings}; }), kOff},
        {"clear settings: none of its own", ID_ITEM_CLEAR_SETTINGS, With([&](UiState& s) { s.selected = {done}; }),
         kOff},
        {"reprocess: finished item of the queue", ID_ITEM_REPROCESS, With([&](UiState& s) { s.selected = {done}; }),
         kOn},
        {"reprocess: child of a folder", ID_ITEM_REPROCESS, With([&](UiState& s) { s.selected = {child}; }), kOff},
        {"reprocess: not finished", ID_ITEM_REPROCESS, With([](UiState& s) { s.selected = {Item(StatusReady)}; }),
         kOff},
        {"clear lists: no busy worker", ID_ALLITEM_CLEAR, With([](UiState& s) { s.queueRunning = true; }), kOn},
        {"clear lists: worker busy after a stop", ID_ALLITEM_CLEAR, With([](UiState& s) { s.workerBusy = true; }),
         kOff},
        {"recycle original: exists", ID_ITEM_RECYCLE_ORIGINAL, With([&](UiState& s) { s.selected = {original}; }), kOn},
        {"recycle original: gone", ID_ITEM_RECYCLE_ORIGINAL, With([&](UiState& s) { s.selected = {output}; }), kOff},
        {"delete output: exists", ID_ITEM_DELETE_OUTPUT, With([&](UiState& s) { s.selected = {output}; }), kOn},
        {"delete output: the output is the original", ID_ITEM_DELETE_OUTPUT,
         With([&](UiState& s) { s.selected = {outputInPlace}; }), kOff},
        {"unknown command", 12345, UiState{}, kOff},
    };
    // EXPECT lets the loop go on after a wrong row, so one run reports every rule that differs.
    for (const RuleCase& c : cases)
        EXPECT_EQ(EvaluateCommand(c.id, c.state), c.expected) << c.what;
}

// A command that lacks a row is never routed, and one with two rows runs twice or not at all.
TEST(CommandTable, EveryCommandHasOneRowAnOwnerARuleAndAToolkitIdTheToolkitTakes)
{
    // insert returns false in its second member for a value already present, which is how the loop
    // detects duplicates.
    std::set<int32_t> ids;
    std::set<int> toolkitIds;
    for (const CommandRow& row : DesktopCommands()) {
        SCOPED_TRACE(row.id);
        EXPECT_TRUE(ids.insert(row.id).second) << "one row per command";
        EXPECT_TRUE(toolkitIds.insert(row.toolkitId).second) << "one command per toolkit id";
        EXPECT_TRUE(row.owner == CommandOwner::Frame || row.owner == CommandOwner::View);
        EXPECT_TRUE(HasRule(row.id)) << "an enable rule in command_rules.cpp";
        // The range is half-open: the first id may be used, the limit may not.
        EXPECT_GE(row.toolkitId, kFirstToolkitCommandId);
        EXPECT_LT(row.toolkitId, kToolkitCommandIdLimit);
        // Compares addresses, so the lookup must return the row inside the table and not a copy,
        // and the loop has to iterate by reference.
        EXPECT_EQ(CommandOfToolkitId(row.toolkitId), &row);
        EXPECT_EQ(ToolkitIdOf(row.id), row.toolkitId);
        // A row may leave its menu text empty; any other value is a key that must lead to a
        // non-empty string.
        if (!row.menuText.empty()) {
            EXPECT_FALSE(TextOf(row.menuText).empty()) << row.menuText;
        }
    }
    // The other way round: a rule whose command has no row would never be asked.
    for (int32_t id = 0; id <= 0xFFFF; ++id)
        if (HasRule(id)) {
            // The scan covers ids from 0 to 65535; a rule for an id beyond that would not be
            // noticed here.
            EXPECT_TRUE(ids.count(id)) << id << " has a rule but no row";
        }
    // Passes a command id where a toolkit id is expected. The two kinds must not be mixed up: a
    // lookup with the wrong kind gives null, and an unknown command gives toolkit id 0.
    EXPECT_EQ(CommandOfToolkitId(ID_ITEM_DELETE), nullptr) << "design ids are not toolkit ids";
    EXPECT_EQ(ToolkitIdOf(static_cast<CommandId>(12345)), 0);
}
