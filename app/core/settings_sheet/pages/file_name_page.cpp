/*
 * Translates between the file-name controls and a pair of engine rules, one for the original file
 * and one for the output. Activation fills the controls from the working file pair; the edit
 * methods keep contradicting controls apart and mark the page changed. Applying builds a whole new
 * pair from the controls and parks it in the file slot, the folder slot or both, wherever it
 * differs from the working pair. The replace-original box is only derived from the rules and is
 * not read when applying.
 */
#include "app/core/settings_sheet/pages/file_name_page.h"

#include "trimora/collection_flags.h"

namespace trimora_app {

namespace {

// Maps null to an empty view, so a rule without a text and one with an empty text compare equal.
std::u16string_view TextView(const char16_t* text) noexcept
{
    return text ? std::u16string_view(text) : std::u16string_view();
}

// The engine compares rule texts ignoring letter case; names on this system do not.
bool SameTexts(ITrimoraFileNameChange* a, ITrimoraFileNameChange* b) noexcept
{
    // Two missing rules are the same; one missing rule is a difference.
    if (!a || !b)
        return a == b;
    return TextView(a->GetPath()) == TextView(b->GetPath()) && TextView(a->GetPrefix()) == TextView(b->GetPrefix()) &&
           TextView(a->GetSuffix()) == TextView(b->GetSuffix());
}

// Both pairs must be non-null, which OnApply checks before calling. Compare covers what the rules
// hold beyond their texts, and SameTexts adds the case-sensitive part: changing the prefix from
// "new_" to "New_" is found only by the second test.
bool Differs(ITrimoraFileNameChanges* working, ITrimoraFileNameChanges* built) noexcept
{
    return working->Compare(built, COLLECTION_FIND_COMPARE) != 0 ||
           !SameTexts(working->GetOriginalNameChange(), built->GetOriginalNameChange()) ||
           !SameTexts(working->GetOutputNameChange(), built->GetOutputNameChange());
}

}  // namespace

void FileNameSimpleSettingsPage::ClickAllowOverwrite(bool checked) noexcept
{
    m_controls.allowOverwrite = checked;
    MarkChanged();
}

void FileNameSimpleSettingsPage::ClickUsePrefix(bool checked) noexcept
{
    m_controls.usePrefix = checked;
    MarkChanged();
}

void FileNameSimpleSettingsPage::ClickUseSuffix(bool checked) noexcept
{
    m_controls.useSuffix = checked;
    MarkChanged();
}

void FileNameSimpleSettingsPage::ClickDeleteOriginal(bool checked) noexcept
{
    // Deleting contradicts replacing in place, so ticking this clears that box; unticking does not
    // bring it back.
    m_controls.deleteOriginal = checked;
    if (checked)
        m_controls.replaceOriginal = false;
    MarkChanged();
}

void FileNameSimpleSettingsPage::ClickRecycleOriginal(bool checked) noexcept
{
    m_controls.recycleOriginal = checked;
    if (checked)
        m_controls.replaceOriginal = false;
    MarkChanged();
}

void FileNameSimpleSettingsPage::TypePrefix(std::u16string_view text)
{
    m_controls.prefix = text;
    // Typing a text switches its use on, but emptying the field leaves the boxes alone: an empty
    // prefix adds nothing to the name, whether ticked or not.
    if (!text.empty()) {
        m_controls.usePrefix = true;
        m_controls.replaceOriginal = false;
    }
    MarkChanged();
}

void FileNameSimpleSettingsPage::TypeSuffix(std::u16string_view text)
{
    m_controls.suffix = text;
    if (!text.empty()) {
        m_controls.useSuffix = true;
        m_controls.replaceOriginal = false;
    }
    MarkChanged();
}

void FileNameSimpleSettingsPage::TypeOriginalFolder(std::u16string_view text)
{
    m_controls.originalFolder = text;
    // A folder, deletion and recycling all end up in the single path of the original's rule, so a
    // typed folder has to clear the other two boxes or OnApply would pass it over.
    if (!text.empty()) {
        m_controls.replaceOriginal = false;
        m_controls.deleteOriginal = false;
        m_controls.recycleOriginal = false;
    }
    MarkChanged();
}

void FileNameSimpleSettingsPage::TypeOutputFolder(std::u16string_view text)
{
    m_controls.outputFolder = text;
    if (!text.empty())
        m_controls.replaceOriginal = false;
    MarkChanged();
}

void FileNameSimpleSettingsPage::OnActivate()
{
    m_controls = Controls{};
    ITrimoraFileNameChanges* pair = Slots().Working(SheetPair::FileNameChanges);
    if (!pair)
        return;
    if (ITrimoraFileNameChange* output = pair->GetOutputNameChange()) {
        m_controls.replaceOriginal = !output->HasChange();
        m_controls.allowOverwrite = output->IsOverwrite();
        m_controls.prefix = TextView(output->GetPrefix());
        // The box is derived from the text: a stored rule with an empty prefix shows it unticked.
        m_controls.usePrefix = !m_controls.prefix.empty();
        m_controls.suffix = TextView(output->GetSuffix());
        m_controls.useSuffix = !m_controls.suffix.empty();
        m_controls.outputFolder = TextView(output->GetPath());
    }
    if (ITrimoraFileNameChange* original = pair->GetOriginalNameChange()) {
        const std::u16string_view path = TextView(original->GetPath());
        // The path doubles as a command: two reserved values mean delete and recycle. They tick a
        // box and are kept out of the folder field; other paths are shown there.
        m_controls.deleteOriginal = path == FileNameChangeDeleteUrl;
        m_controls.recycleOriginal = path == FileNameChangeRecycleUrl;
        if (!m_controls.deleteOriginal && !m_controls.recycleOriginal)
            m_controls.originalFolder = path;
    }
}

void FileNameSimpleSettingsPage::OnApply()
{
    // Rules the page cannot show (another pair for folders, flags it has no control for) stay as
    // they are unless the user edited the page.
    if (!IsChanged())
        return;
    // Recycling wins over deletion, and both win over a folder. With both boxes ticked and a
    // folder typed, the rule gets the recycle value.
    const std::u16string originalPath = m_controls.recycleOriginal  ? std::u16string(FileNameChangeRecycleUrl)
                                        : m_controls.deleteOriginal ? std::u16string(FileNameChangeDeleteUrl)
                                                                    : m_controls.originalFolder;
    ComPtr<ITrimoraFileNameChange> original;
    CreateTrimoraFileNameChange(original.Put(), 0, FALSE, FALSE, originalPath.c_str(), nullptr, nullptr, 0);
    // An unticked box drops its text from the rule only; the text stays in the controls and counts
    // again once the box is ticked.
    const std::u16string prefix = m_controls.usePrefix ? m_controls.prefix : std::u16string();
    const std::u16string suffix = m_controls.useSuffix ? m_controls.suffix : std::u16string();
    ComPtr<ITrimoraFileNameChange> output;
    CreateTrimoraFileNameChange(output.Put(), 0, FALSE, m_controls.allowOverwrite ? TRUE : FALSE,
                                m_controls.outputFolder.c_str(), prefix.c_str(), suffix.c_str(), 1);
    ComPtr<ITrimoraFileNameChanges> pair;
    if (!original || !output || FAILED(CreateTrimoraFileNameChanges(pair.Put(), original.Get(), output.Get())) || !pair)
        return;
    // Each slot is compared on its own. If the new pair equals the working file pair but not the
    // folder pair, only the folder slot is parked; a slot without a working pair is skipped.
    for (const SheetPair slot : {SheetPair::FileNameChanges, SheetPair::FolderNameChanges})
        if (ITrimoraFileNameChanges* working = Slots().Working(slot); working && Differs(working, pair.Get()))
            Slots().SetEdited(slot, pair.Get());
}

}  // namespace trimora_app
