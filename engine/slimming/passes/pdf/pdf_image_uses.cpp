#include "engine/slimming/passes/pdf/pdf_image_uses.h"

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/guarded_call.h"
#include "engine/pdf/pdf_content_scanner.h"
#include "engine/pdf/pdf_matrix.h"
#include "engine/pdf/pdf_part_values.h"
#include "engine/pdf/pdf_util.h"
#include "trimora/pdf_dictionary.h"
#include "trimora/pdf_object.h"
#include "trimora/pdf_page.h"

namespace {

constexpr double kPixelsPerPoint = 96.0 / 72.0;
// Forms drawn inside forms, counting the outermost one.
constexpr size_t kMaxFormDepth = 12;
// Saved graphics states of one program; a q beyond them is remembered only as a count.
constexpr size_t kMaxSavedStates = 1024;
// Program bytes scanned over the whole document, each form drawn again counting again, so that
// forms that draw each other many times over cannot make the work explode.
constexpr uint64_t kScanBudgetBytes = uint64_t{256} * 1024 * 1024;
// Charged for every form drawn on top of its bytes, for forms with (almost) empty programs.
constexpr uint64_t kFormDrawCost = 4096;
// Decoded form programs kept for forms drawn again.
constexpr uint64_t kFormCacheBytes = uint64_t{64} * 1024 * 1024;
constexpr unsigned kOperatorsPerCancelPoll = 4096;

enum class Outcome { Done, Aborted, OutOfBudget };

std::string_view TextOf(IPdfPartBase* part) noexcept
{
    const char* text = part ? part->GetConstText() : nullptr;
    return text ? std::string_view(text, part->GetDataLength()) : std::string_view();
}

std::string_view ProgramOf(IMemoryData* data) noexcept
{
    const void* bytes = data ? data->GetConstData() : nullptr;
    return bytes ? std::string_view(static_cast<const char*>(bytes), data->GetSize()) : std::string_view();
}

// A number value (through a reference too) when it is positive and finite, else the default.
double PositiveNumber(IPdfDictionary* dictionary, const char* key, IPdfDocument* document, double fallback) noexcept
{
    ComPtr<IPdfPartBase> value;
    if (!dictionary || FAILED(dictionary->GetValue(key, value.Put(), document, 0, true)) || !value)
        return fallback;
    std::string_view text = TextOf(value.Get());
    const PdfToken token = PdfNextToken(text.data(), text.data() + text.size());
    const std::optional<double> number =
        token.kind == PdfTokenKind::Regular ? PdfContentNumber(token.Text()) : std::nullopt;
    return number && *number > 0 ? *number : fallback;
}

// /Matrix of a form: six direct numbers, else the identity.
PdfMatrix FormMatrix(IPdfDictionary* dictionary, IPdfDocument* document) noexcept
{
    ComPtr<IPdfPartBase> value;
    if (!dictionary || FAILED(dictionary->GetValue("Matrix", value.Put(), document, 0, true)) || !value)
        return {};
    const std::string_view text = TextOf(value.Get());
    const char* p = text.data();
    const char* end = p + text.size();
    PdfToken token = PdfNextToken(p, end);
    if (token.kind != PdfTokenKind::ArrayOpen)
        return {};
    double items[6];
    size_t count = 0;
    for (token = PdfNextToken(token.end, end); token.kind == PdfTokenKind::Regular;
         token = PdfNextToken(token.end, end)) {
        const std::optional<double> number = PdfContentNumber(token.Text());
        if (!number || count == 6)
            return {};
        items[count++] = *number;
    }
    if (token.kind != PdfTokenKind::ArrayClose || count != 6)
        return {};
    return {items[0], items[1], items[2], items[3], items[4], items[5]};
}

// Six numbers standing last among the operands of cm.
std::optional<PdfMatrix> CmOperands(std::span<const PdfContentOperand> operands) noexcept
{
    if (operands.size() < 6)
        return std::nullopt;
    double items[6];
    const size_t first = operands.size() - 6;
    for (size_t i = 0; i < 6; ++i) {
        const std::optional<double> number = PdfContentNumber(operands[first + i].text);
        if (!number)
            return std::nullopt;
        items[i] = *number;
    }
    return PdfMatrix{items[0], items[1], items[2], items[3], items[4], items[5]};
}

// What a resource name of /XObject stands for.
struct XObjectTarget {
    enum class Kind { None, Image, Form } kind = Kind::None;
    PdfObjectKey key;
    ComPtr<IPdfObject> object;  // forms only
};

class UseMeasurer {
public:
    UseMeasurer(IPdfDocument* document, const CancelFlag* cancel, DisplayedImageSizes& sizes) noexcept
        : m_document(document), m_cancel(cancel), m_sizes(sizes)
    {}

    bool Cancelled() const noexcept { return m_cancel && m_cancel->load(std::memory_order_relaxed) != 0; }

    Outcome MeasurePage(IPdfPageObject* page)
    {
        IPdfDictionary* dictionary = page->GetDictionary();
        if (!dictionary)
            return Outcome::Done;
        ComPtr<IPdfPartBase> resourcesHolder;
        IPdfDictionary* resources = ResolvedDictionary(dictionary, "Resources", m_document, resourcesHolder);
        if (!resources)
            return Outcome::Done;  // nothing the page draws can be named
        // A page whose resources name no image, directly or through its forms, records nothing:
        // its contents are not decoded, let alone scanned.
        if (!MayDrawImages(resources, 0))
            return Outcome::Done;
        ComPtr<IMemoryData> contents;
        const HRESULT hr = page->GetContentsData(contents.Put(), nullptr);
        if (FAILED(hr) || !contents)
            return Outcome::Done;
        m_userUnit = PositiveNumber(dictionary, "UserUnit", m_document, 1);
        const Outcome outcome = Run(ProgramOf(contents.Get()), PdfMatrix{}, resources);
        // Contents decoded only for this walk are not kept on the page.
        if (hr == S_OK) {
            contents.Reset();
            page->ReleaseCachedParts();
        }
        return outcome;
    }

private:
    // Whether a program with these resources can draw an image: its /XObject entries name one,
    // or a form whose own resources (or, without them, these) can. True when that cannot be told
    // within the form depth the walk follows, so a page is skipped only when it surely draws none.
    bool MayDrawImages(IPdfDictionary* resources, size_t depth)
    {
        if (depth > kMaxFormDepth)
            return true;
        ComPtr<IPdfPartBase> xobjectsHolder;
        IPdfDictionary* xobjects = ResolvedDictionary(resources, "XObject", m_document, xobjectsHolder);
        if (!xobjects)
            return false;
        ComPtr<IPdfKeyValueCollection> entries;
        if (FAILED(xobjects->GetKeyValues(entries.Put(), nullptr, nullptr)) || !entries)
            return true;
        const int32_t count = entries->GetCount();
        for (int32_t i = 0; i < count; ++i) {
            IPdfKeyValue* entry = entries->GetItem(i);
            const char* key = entry ? entry->GetKey() : nullptr;
            if (!key)
                continue;
            const XObjectTarget target = Lookup(xobjects, *key == '/' ? key + 1 : key);
            if (target.kind == XObjectTarget::Kind::Image)
                return true;
            if (target.kind == XObjectTarget::Kind::Form && FormMayDrawImages(target, depth))
                return true;
        }
        return false;
    }

    // A form without resources of its own draws with those of its drawer, which the caller
    // looks through itself: it adds nothing then.
    bool FormMayDrawImages(const XObjectTarget& form, size_t depth)
    {
        if (const auto known = m_formDrawsImages.find(form.key); known != m_formDrawsImages.end())
            return known->second;
        ComPtr<IPdfPartBase> ownHolder;
        IPdfDictionary* own = ResolvedDictionary(form.object->GetDictionary(), "Resources", m_document, ownHolder);
        if (!own)
            return false;
        m_formDrawsImages[form.key] = false;  // a form reached again inside itself adds nothing
        const bool draws = MayDrawImages(own, depth + 1);
        m_formDrawsImages[form.key] = draws;
        return draws;
    }

    bool Charge(uint64_t bytes) noexcept
    {
        if (bytes > m_budget)
            return false;
        m_budget -= bytes;
        return true;
    }

    // One program from its start: a page's contents, or a form's stream with its own stack of
    // saved states (a form cannot pop the states of the program that draws it).
    Outcome Run(std::string_view program, const PdfMatrix& start, IPdfDictionary* resources)
    {
        if (!Charge(program.size()))
            return Outcome::OutOfBudget;
        ComPtr<IPdfPartBase> xobjectsHolder;
        IPdfDictionary* xobjects = ResolvedDictionary(resources, "XObject", m_document, xobjectsHolder);
        std::unordered_map<std::string, XObjectTarget> names;
        PdfMatrix ctm = start;
        std::vector<PdfMatrix> saved;
        size_t unsaved = 0;
        PdfContentScanner scanner(program);
        PdfContentOperator op;
        while (scanner.Next(op)) {
            if (++m_sincePoll >= kOperatorsPerCancelPoll) {
                m_sincePoll = 0;
                if (Cancelled())
                    return Outcome::Aborted;
            }
            if (op.name == "q") {
                if (saved.size() < kMaxSavedStates)
                    saved.push_back(ctm);
                else
                    ++unsaved;
            } else if (op.name == "Q") {
                if (unsaved > 0) {
                    --unsaved;
                } else if (!saved.empty()) {
                    ctm = saved.back();
                    saved.pop_back();
                }
            } else if (op.name == "cm") {
                if (const std::optional<PdfMatrix> m = CmOperands(op.operands))
                    ctm = m->Then(ctm);
            } else if (op.name == "Do" && xobjects && !op.operands.empty() &&
                       op.operands.back().kind == PdfTokenKind::Name) {
                const std::string name(op.operands.back().text.substr(1));
                auto found = names.find(name);
                if (found == names.end())
                    found = names.emplace(name, Lookup(xobjects, name)).first;
                const XObjectTarget& target = found->second;
                if (target.kind == XObjectTarget::Kind::Image)
                    Record(target.key, ctm);
                else if (target.kind == XObjectTarget::Kind::Form)
                    if (const Outcome outcome = DrawForm(target, ctm, resources); outcome != Outcome::Done)
                        return outcome;
            }
        }
        return Outcome::Done;
    }

    // Only references are looked up: a direct value cannot be a stream, and an image needs its
    // object number to be told apart.
    XObjectTarget Lookup(IPdfDictionary* xobjects, const std::string& name)
    {
        XObjectTarget target;
        ComPtr<IPdfPartBase> value;
        if (FAILED(xobjects->GetValue(name.c_str(), value.Put(), nullptr, 0, false)) || !value)
            return target;
        const std::string_view text = TextOf(value.Get());
        if (text.empty())
            return target;
        int generation = -1;
        const int number = CPdfUtil::PdfParseReference(text.data(), static_cast<UINT>(text.size()), &generation);
        if (number < 0 || generation < 0)
            return target;
        ComPtr<IPdfObject> object;
        if (FAILED(m_document->GetObject(number, object.Put(), generation)) || !object)
            return target;
        IPdfDictionary* dictionary = object->GetDictionary();
        if (!dictionary)
            return target;
        target.key = {number, generation};
        if (dictionary->IsNameValue("Subtype", "Image", m_document) == S_OK) {
            target.kind = XObjectTarget::Kind::Image;
        } else if (dictionary->IsNameValue("Subtype", "Form", m_document) == S_OK) {
            target.kind = XObjectTarget::Kind::Form;
            target.object = object;
        }
        return target;
    }

    void Record(const PdfObjectKey& key, const PdfMatrix& ctm)
    {
        const double width = ctm.XAxisLength() * m_userUnit * kPixelsPerPoint;
        const double height = ctm.YAxisLength() * m_userUnit * kPixelsPerPoint;
        // A flattened or overflowing matrix shows nothing that could be measured.
        if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height))
            return;
        DisplayedImageSize& size = m_sizes[key];
        size.width = std::max(size.width, width);
        size.height = std::max(size.height, height);
    }

    Outcome DrawForm(const XObjectTarget& form, const PdfMatrix& ctm, IPdfDictionary* resources)
    {
        if (m_forms.size() >= kMaxFormDepth)
            return Outcome::Done;
        for (const PdfObjectKey& open : m_forms)
            if (open == form.key)
                return Outcome::Done;  // a form that draws itself, directly or through others
        if (Cancelled())
            return Outcome::Aborted;
        if (!Charge(kFormDrawCost))
            return Outcome::OutOfBudget;
        ComPtr<IMemoryData> data = FormProgram(form);
        if (!data)
            return Outcome::Done;
        IPdfDictionary* dictionary = form.object->GetDictionary();
        ComPtr<IPdfPartBase> ownHolder;
        IPdfDictionary* own = ResolvedDictionary(dictionary, "Resources", m_document, ownHolder);
        m_forms.push_back(form.key);
        const Outcome outcome =
            Run(ProgramOf(data.Get()), FormMatrix(dictionary, m_document).Then(ctm), own ? own : resources);
        m_forms.pop_back();
        return outcome;
    }

    // The decoded stream of a form, kept for the next time it is drawn while room is left.
    ComPtr<IMemoryData> FormProgram(const XObjectTarget& form)
    {
        if (const auto cached = m_formPrograms.find(form.key); cached != m_formPrograms.end())
            return cached->second;
        ComPtr<IMemoryData> data;
        UINT size = 0;
        if (FAILED(form.object->CopyStreamData(data.Put(), &size)) || !data)
            return {};
        if (m_cachedBytes + data->GetSize() <= kFormCacheBytes) {
            m_formPrograms.emplace(form.key, data);
            m_cachedBytes += data->GetSize();
        }
        return data;
    }

    IPdfDocument* m_document;
    const CancelFlag* m_cancel;
    DisplayedImageSizes& m_sizes;
    double m_userUnit = 1;
    uint64_t m_budget = kScanBudgetBytes;
    unsigned m_sincePoll = 0;
    std::vector<PdfObjectKey> m_forms;  // the forms being drawn, outermost first
    std::unordered_map<PdfObjectKey, ComPtr<IMemoryData>, PdfObjectKeyHash> m_formPrograms;
    std::unordered_map<PdfObjectKey, bool, PdfObjectKeyHash> m_formDrawsImages;
    uint64_t m_cachedBytes = 0;
};

bool IsSet(const CancelFlag* cancel) noexcept { return cancel && cancel->load(std::memory_order_relaxed) != 0; }

HRESULT MeasurePages(IPdfDocument* document, const CancelFlag* cancel, DisplayedImageSizes& sizes)
{
    if (IsSet(cancel))
        return E_ABORT;
    ComPtr<IPdfPagesObject> root;
    if (FAILED(document->GetPagesRoot(root.Put(), nullptr)) || !root)
        return S_OK;
    ComPtr<IPdfPartCollection> pages;
    root->GetPages(pages.Put(), nullptr);  // a failed walk keeps the pages it found
    UseMeasurer measurer(document, cancel, sizes);
    const int32_t count = pages ? pages->GetCount() : 0;
    for (int32_t i = 0; i < count; ++i) {
        if (IsSet(cancel))
            return E_ABORT;
        IPdfPartBase* item = pages->GetItem(i);
        ComPtr<IPdfPageObject> page;
        if (!item || FAILED(item->QueryInterface(IID_IPdfPageObject, page.PutVoid())) || !page)
            continue;
        switch (measurer.MeasurePage(page.Get())) {
        case Outcome::Done: break;
        case Outcome::Aborted: return E_ABORT;
        case Outcome::OutOfBudget:
            // Uses past this point stay unknown, so no measure is trusted: every image keeps
            // its own size rather than being shrunk to a partial maximum.
            sizes.clear();
            return S_OK;
        }
    }
    return IsSet(cancel) ? E_ABORT : S_OK;
}

}  // namespace

HRESULT MeasureDisplayedImageSizes(IPdfDocument* document, const CancelFlag* cancel,
                                   DisplayedImageSizes& sizes) noexcept
{
    sizes.clear();
    if (!document)
        return E_INVALIDARG;
    const HRESULT hr = GuardedCall([&] { return MeasurePages(document, cancel, sizes); });
    if (hr != S_OK)
        sizes.clear();
    return hr;
}
