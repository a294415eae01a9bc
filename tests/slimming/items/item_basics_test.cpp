// The item apart from its processing: interfaces, texts, path matching, settings and names.
#include "slimming/item_fixture.h"
#include "trimora/serializable.h"

namespace itemtest {
namespace {

// Asks for four interfaces by their IDs and then for one the item does not implement. IUnknown is
// among the four because COM callers may ask any object for it.
TEST_F(ItemTest, AnswersItsInterfacesAndNothingElse)
{
    ComPtr<ITrimoraItem> item = Item("a.pdf");
    for (const IID* iid : {&IID_IUnknown, &IID_ITrimoraItem, &IID_ITrimoraSerializable, &IID_ITrimoraXmlSerializable}) {
        ComPtr<IUnknown> answer;
        EXPECT_EQ(item->QueryInterface(*iid, answer.PutVoid()), S_OK);
        EXPECT_TRUE(answer);
    }
    // The pointer starts out holding its own address, a value no answer could equal, so even a
    // write of null would show. An interface the item lacks is refused with E_NOTIMPL and the
    // caller's pointer stays as it was.
    void* untouched = &untouched;
    EXPECT_EQ(item->QueryInterface(IID_ITrimoraQueue, &untouched), E_NOTIMPL);
    EXPECT_EQ(untouched, &untouched);

    ComPtr<ITrimoraSerializable> text;
    ASSERT_EQ(item->QueryInterface(IID_ITrimoraSerializable, text.PutVoid()), S_OK);
    EXPECT_EQ(text->Deserialize("", 0, TextSerializeNarrow), S_OK);  // an item reads nothing
}

// A status and result code to put on the item, with the text it must then give. Only the
// StatusFailed rows vary the code under one status.
struct TextCase {
    DWORD status;
    HRESULT result;
    const char16_t* text;
};

TEST_F(ItemTest, StatusTexts)
{
    // A failed item's text is picked by its result code. A code without a text of its own falls
    // back to the general failure text with the code in hex, so E_ACCESSDENIED ends in (80070005).
    // Done and Failed set together give an empty text, as does 0: a status is matched whole, not
    // bit by bit.
    const TextCase cases[] = {
        {StatusNew, S_OK, u""},
        {StatusReady, S_OK, u"準備完了"},
        {StatusProcessing, S_OK, u"処理中..."},
        {StatusStopping, S_OK, u"処理の中断中..."},
        {StatusDone, S_OK, u"処理完了"},
        {StatusExcluded, TRIMORA_S_EXCLUDED, u"データ除外"},
        {StatusAlreadySlimmed, S_OK, u"トリモ済み"},
        {StatusFailed, TRIMORA_E_UNKNOWN_FORMAT, u"不明なフォーマットです"},
        {StatusFailed, TRIMORA_E_PASSWORD_PROTECTED, u"パスワードで保護されています"},
        {StatusFailed, E_ABORT, u"キャンセルされました"},
        {StatusFailed, TRIMORA_E_NO_OVERWRITE, u"ファイルの上書きを行いません"},
        {StatusFailed, E_FILENAME_EXCED_RANGE, u"ファイル名が長すぎます"},
        {StatusFailed, TRIMORA_E_SOURCE_GONE, u"ファイルが見つかりません"},
        {StatusFailed, TRIMORA_E_PDF_DAMAGED, u"PDFが壊れています"},
        {StatusFailed, TRIMORA_E_PDF_NO_PAGE_TREE, u"PDFのページが見つかりません"},
        {StatusFailed, TRIMORA_E_PDF_NOT_REWRITABLE, u"PDFを書き直せません"},
        {StatusFailed, E_ACCESSDENIED, u"失敗 (80070005)"},
        {StatusDone | StatusFailed, S_OK, u""},
        {0, S_OK, u""},
    };
    ComPtr<ITrimoraItem> item = Item("a.pdf");
    for (const TextCase& c : cases) {
        item->SetStatus(c.status);
        item->SetResultCode(c.result);
        // Filled beforehand so that the rows expecting an empty text prove the item writes a
        // terminator and does not just leave the buffer alone.
        char16_t buffer[64] = u"stale";
        const UINT written = item->GetStatusText(buffer, 64);
        EXPECT_EQ(std::u16string(buffer), c.text) << std::hex << c.status << " " << c.result;
        // The count returned leaves out the terminator.
        EXPECT_EQ(written, std::char_traits<char16_t>::length(c.text));
    }
    // With a capacity of 0 not even a terminator may be written, so the old content has to
    // survive.
    char16_t kept[4] = u"abc";
    EXPECT_EQ(item->GetStatusText(kept, 0), 0u);
    EXPECT_EQ(std::u16string(kept), u"abc");
    item->SetStatus(StatusFailed);
    item->SetResultCode(E_ACCESSDENIED);
    // Room for three units means two characters and the terminator, so only the first two
    // characters of the failure text fit.
    char16_t small[3];
    EXPECT_EQ(item->GetStatusText(small, 3), 2u);  // cut, and terminated
    EXPECT_EQ(std::u16string(small), u"失敗");
}

TEST_F(ItemTest, MatchesPathCaseSensitivelyAndAsFolder)
{
    // The stored path has no trailing slash. A path that ends in one matches only with the folder
    // flag, and the flag does not relax the comparison of case. A null path is simply no match.
    ComPtr<ITrimoraItem> item = NewPlainItem(queue_.Get(), u"/data/Reports", nullptr, 0, nullptr, nullptr);
    EXPECT_TRUE(item->MatchesPath(u"/data/Reports", 0));
    EXPECT_FALSE(item->MatchesPath(u"/data/reports", 0));
    EXPECT_FALSE(item->MatchesPath(u"/data/Reports/", 0));
    EXPECT_TRUE(item->MatchesPath(u"/data/Reports/", MatchAsFolderFlag));
    EXPECT_FALSE(item->MatchesPath(u"/data/reports/", MatchAsFolderFlag));
    EXPECT_FALSE(item->MatchesPath(nullptr, 0));
}

TEST_F(ItemTest, NewItemCarriesItsTypeSizeAndNames)
{
    UseRules({}, RuleFields().Suffix(u"_s"));
    ComPtr<ITrimoraItem> item = Item("a.pdf");
    EXPECT_EQ(item->GetStatus(), StatusNew);
    EXPECT_EQ(item->GetResultCode(), ItemNotProcessedResult);
    EXPECT_EQ(item->GetDataType(), DataTypePdf);
    EXPECT_EQ(item->GetOriginalFileSize(), static_cast<INT64>(kOriginal.size()));
    // -1 stands for an output size not yet known, which keeps it apart from a real size of 0.
    EXPECT_EQ(item->GetOutputFileSize(), -1);
    EXPECT_EQ(item->GetOriginalFileName(), W("a.pdf"));
    EXPECT_EQ(item->GetOriginalNewFileName(), W("a.pdf"));
    EXPECT_EQ(item->GetOutputFileName(), W("a_s.pdf"));
    // Both delay flags are on while the item has no settings of its own. The output name above
    // still followed the queue's rules, a.pdf becoming a_s.pdf.
    EXPECT_TRUE(item->GetDelayTrimoraParam());
    EXPECT_TRUE(item->GetDelayFileNameChanges());
    EXPECT_FALSE(item->GetParam());
    EXPECT_EQ(item->UpdateOutputFileSize(false), E_FAIL);  // no output yet
}

// After its first run an item keeps the owner's parameter and rule pair as its own.
TEST_F(ItemTest, ProcessingTakesTheOwnersSettings)
{
    UseRules({}, RuleFields().Suffix(u"_s"));
    StepWrites(SmallPdf());
    ComPtr<ITrimoraItem> item = Item("a.pdf");
    // S_FALSE is the original rule's answer that it had nothing to change. The slimming itself
    // succeeded.
    EXPECT_EQ(item->Process(nullptr), S_FALSE);
    ComPtr<ITrimoraParams> params;
    ComPtr<ITrimoraFileNameChanges> pair;
    queue_->GetFileParams(params.Put(), pair.Put(), nullptr);
    // Pointers are compared, not contents: the item shares the owner's parameter object and holds
    // no copy. The same goes for the rule pair.
    EXPECT_EQ(item->GetParam().Get(), params->FindByType(DataTypePdf, true));
    EXPECT_EQ(item->GetFileNameChanges().Get(), pair.Get());
    EXPECT_FALSE(item->GetDelayTrimoraParam());
    EXPECT_FALSE(item->GetDelayFileNameChanges());
    // The output now exists, so its size can be read. Before a run the same call gives E_FAIL.
    EXPECT_EQ(item->UpdateOutputFileSize(false), S_OK);
    EXPECT_EQ(item->GetOutputFileSize(), static_cast<INT64>(SmallPdf().size()));

    EXPECT_EQ(item->ClearSettings(), S_OK);
    EXPECT_FALSE(item->GetParam());
    EXPECT_TRUE(item->GetDelayTrimoraParam());
}

// Only what the item lacks is asked of the owner.
TEST_F(ItemTest, EffectiveSettingsAskTheOwnerOnlyForWhatIsMissing)
{
    UseRules({}, RuleFields().Suffix(u"_s"));
    // The item's own pair wins over the queue's, so the name is own_a.pdf and not a_s.pdf.
    ComPtr<ITrimoraFileNameChanges> own = MakePair({}, RuleFields().Prefix(u"own_"));
    ComPtr<ITrimoraItem> item = NewPlainItem(queue_.Get(), W("a.pdf").c_str(), own.Get(), -1, nullptr, nullptr);
    EXPECT_EQ(item->GetOutputFileName(), W("own_a.pdf"));

    ComPtr<ITrimoraParam> param;
    ComPtr<ITrimoraFileNameChanges> pair;
    item->GetEffectiveSettings(param.Put(), pair.Put(), false);
    EXPECT_TRUE(param);  // the owner's
    EXPECT_EQ(pair.Get(), own.Get());

    ComPtr<ITrimoraFileNameChanges> owners;
    queue_->GetFileParams(nullptr, owners.Put(), nullptr);
    // With the last argument true the owner's pair is given even though the item has one. Either
    // output may be null when the caller does not want it.
    item->GetEffectiveSettings(nullptr, pair.Put(), true);
    EXPECT_EQ(pair.Get(), owners.Get());

    // Unlike GetEffectiveSettings, this stores what was missing in the item. S_OK says something
    // was taken over, S_FALSE that nothing was lacking.
    EXPECT_EQ(item->ResolveSettings(false), S_OK);
    EXPECT_EQ(item->GetFileNameChanges().Get(), own.Get());
    EXPECT_TRUE(item->GetParam());
    EXPECT_EQ(item->ResolveSettings(false), S_FALSE);  // both its own now
}

TEST_F(ItemTest, ExplicitOutputNameStaysUntilForced)
{
    UseRules({}, {});
    ComPtr<ITrimoraItem> item =
        NewPlainItem(queue_.Get(), W("a.pdf").c_str(), nullptr, -1, W("chosen.pdf").c_str(), nullptr);
    EXPECT_EQ(item->GetOutputFileName(), W("chosen.pdf"));
    EXPECT_EQ(item->SetOutputPath((W("out") + u"/").c_str()), S_OK);
    EXPECT_EQ(item->GetOutputPath(), W("out") + u"/");
    EXPECT_EQ(item->GetOutputFileName(), W("chosen.pdf"));
    // Forcing drops the chosen name and builds a new one from the rules and the output path. The
    // empty output rule keeps a.pdf, which now lands under out/.
    EXPECT_EQ(item->UpdateFileNames(true, true), S_OK);
    EXPECT_EQ(item->GetOutputFileName(), W("out/a.pdf"));
    EXPECT_EQ(item->SetOutputPath(nullptr), S_OK);  // frozen: the output stays where it is
    EXPECT_EQ(item->GetOutputFileName(), W("out/a.pdf"));
}

TEST_F(ItemTest, ParameterFromAList)
{
    ComPtr<ITrimoraParams> list;
    ASSERT_EQ(CreateTrimoraParams(list.Put(), DocumentParam(10).Get()), S_OK);
    ComPtr<ITrimoraItem> item = Item("a.pdf");
    EXPECT_EQ(item->SetParamFromList(list.Get()), S_OK);
    // The list's only entry, found through the item's data type and shared by pointer.
    EXPECT_EQ(item->GetParam().Get(), list->GetItem(0));
    EXPECT_FALSE(item->GetDelayTrimoraParam());

    // No entry suits this file, so the call fails and the item stays without a parameter instead
    // of taking the document one.
    WriteBytes(P("notes.txt"), "x");
    ComPtr<ITrimoraItem> untyped = Item("notes.txt");
    EXPECT_EQ(untyped->SetParamFromList(list.Get()), E_FAIL);
    EXPECT_FALSE(untyped->GetParam());
}

TEST_F(ItemTest, NoRulesMeansNoNames)
{
    // UseRules is not called here, so neither the item nor the queue has a rule pair. The output
    // name stays empty and does not fall back to the source's name.
    ComPtr<ITrimoraItem> item = Item("a.pdf");
    EXPECT_EQ(item->UpdateFileNames(false, false), E_FAIL);
    EXPECT_EQ(item->GetOutputFileName(), u"");
}

}  // namespace
}  // namespace itemtest
