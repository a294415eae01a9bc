/*
 * Checks the XML form of a single file-name rule and of the pair that holds two of them, down to
 * which values are written, which are left out and what a load does with a missing or refused
 * part. Targets usually start with values unlike those in the XML, so a kept value can be told
 * from a loaded one. The last tests use a rule to pin how a child element is found by name and
 * appended under a parent.
 */
#include <gtest/gtest.h>

#include <string>

#include "slimming/support/rule_fields.h"
#include "slimming/support/xml_support.h"
#include "trimora/file_name_change.h"
#include "trimora/result_codes.h"

namespace {

using ruletest::MakeRule;
using ruletest::PairOf;
using ruletest::RuleFields;
using testsupport::Attribute;
using testsupport::Parse;
using testsupport::RootOf;
using testsupport::SaveAndReparse;
using testsupport::XmlOf;
using testsupport::XmlText;
using testsupport::XmlTree;

// Makes an unset text and an empty one compare equal.
std::u16string TextOf(const char16_t* text) { return text ? text : u""; }

void ExpectRule(ITrimoraFileNameChange* rule, const RuleFields& f)
{
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->IsAlwaysChange(), f.alwaysChange);
    EXPECT_EQ(rule->IsOverwrite(), f.overwrite);
    EXPECT_EQ(TextOf(rule->GetPath()), f.path);
    EXPECT_EQ(TextOf(rule->GetPrefix()), f.prefix);
    EXPECT_EQ(TextOf(rule->GetSuffix()), f.suffix);
    EXPECT_EQ(rule->GetNewExtNameType(), f.extType);
}

// The pair tests refer to entries 1 to 3 by index, so new rows belong at the end. Between them the
// rows cover characters beyond 16 bits, markup characters, a tab and a negative extension type.
const RuleFields kRules[] = {
    {},  // nothing set
    {.path = u"/home/u/out 𝄞",
     .prefix = u"前-",
     .suffix = u".trimmed",
     .extType = 1,
     .overwrite = true,
     .alwaysChange = true},
    {.path = FileNameChangeRecycleUrl, .suffix = u"_\U0001F600", .extType = 2, .overwrite = true},
    {.path = u"/tmp/a&b<c>\"d'", .prefix = u"\t", .suffix = u"x", .extType = -1, .alwaysChange = true},
};

TEST(RuleXml, EveryFieldRoundTrips)
{
    for (const RuleFields& fields : kRules) {
        const auto file = SaveAndReparse(MakeRule(fields).Get());
        ASSERT_EQ(file.result, S_OK);
        const ComPtr<ITrimoraFileNameChange> loaded = MakeRule(
            {.path = u"/old", .prefix = u"p", .suffix = u"s", .extType = 1, .overwrite = true, .alwaysChange = true});
        ASSERT_EQ(XmlOf(loaded.Get())->LoadFromChild(file.Root(), nullptr, 0), S_OK) << file.text;
        // Empty texts are left out, and a load keeps what an absent attribute held.
        RuleFields expected = fields;
        // For the first row, where nothing is set, this gives /old, p and s, while the type and
        // both flags must change from 1 and true to 0 and false.
        expected.path = fields.path.empty() ? u"/old" : fields.path;
        expected.prefix = fields.prefix.empty() ? u"p" : fields.prefix;
        expected.suffix = fields.suffix.empty() ? u"s" : fields.suffix;
        ExpectRule(loaded.Get(), expected);
    }
}

// "Keep the extension" (0) must survive a restart: it is always written, and a missing value
// means 0, which is what a writer that left it out meant.
TEST(RuleXml, NewExtNameTypeZeroIsWrittenAndAMissingOneReadsAsZero)
{
    const auto file = SaveAndReparse(MakeRule({}).Get());
    EXPECT_EQ(Attribute(xmlFirstElementChild(file.Root()), "NewExtNameType"), "0");
    const XmlDocPtr doc = Parse(R"(<Root><TrimoraFileNameChange ClassName="TrimoraFileNameChange"/></Root>)");
    const ComPtr<ITrimoraFileNameChange> rule = MakeRule({.extType = 1});
    ASSERT_EQ(XmlOf(rule.Get())->LoadFromChild(RootOf(doc), nullptr, 0), S_OK);
    EXPECT_EQ(rule->GetNewExtNameType(), 0);
}

TEST(RuleXml, BooleanTexts)
{
    struct Case {
        const char* text;
        bool value;
    };
    // Case does not matter, a number other than zero counts as true, and a text that is not
    // recognised gives false.
    const Case cases[] = {{"true", true}, {"TRUE", true}, {"Yes", true},   {"on", true},
                          {"1", true},    {"-3", true},   {"t", true},     {"false", false},
                          {"0", false},   {"off", false}, {"maybe", false}};
    for (const Case& c : cases) {
        const XmlDocPtr doc = Parse(std::string(R"(<Root><R ClassName="TrimoraFileNameChange" IsOverwrite=")") +
                                    c.text + R"("/></Root>)");
        // Starts true, so "maybe" giving false shows that an unknown text overwrites the flag and
        // does not keep it. The pair's own flag behaves differently, see
        // MissingOrRefusedRulesAndFlagKeepWhatThePairHeld.
        const ComPtr<ITrimoraFileNameChange> rule = MakeRule({.overwrite = true});
        ASSERT_EQ(XmlOf(rule.Get())->LoadFromChild(RootOf(doc), "R", 0), S_OK);
        EXPECT_EQ(rule->IsOverwrite(), c.value) << c.text;
        EXPECT_FALSE(rule->IsAlwaysChange());  // missing: false
    }
}

TEST(RuleXml, ClassNamesCompareExactly)
{
    for (const char* className : {"trimorafilenamechange", "TrimoraFileNameChanges", ""}) {
        const XmlDocPtr doc =
            Parse(std::string(R"(<Root><TrimoraFileNameChange ClassName=")") + className + R"(" Prefix="x"/></Root>)");
        const ComPtr<ITrimoraFileNameChange> rule = MakeRule({.prefix = u"p"});
        EXPECT_EQ(XmlOf(rule.Get())->LoadFromChild(RootOf(doc), nullptr, 0), E_FAIL) << className;
        // The element's prefix is x, so finding p shows that a refused class name leaves the text
        // alone.
        EXPECT_EQ(TextOf(rule->GetPrefix()), u"p");
    }
}

// Texts XML cannot carry are never written: the rule's save fails and no element is attached.
TEST(RuleXml, UnsafeTextsFailTheSaveAndWriteNothing)
{
    // In order: a control character, a low surrogate without its high half, the noncharacter
    // U+FFFE, and a high surrogate that ends the text.
    const std::u16string unsafe[] = {u"a\x1B", std::u16string(u"bad\xDCE9.p"), u"\xFFFE", std::u16string(1, u'\xD800')};
    for (const std::u16string& text : unsafe) {
        XmlTree tree;
        // A marker that is never dereferenced. It makes the null check below prove that a failed
        // save resets the pointer it was given.
        xmlNode* element = reinterpret_cast<xmlNode*>(1);
        const ComPtr<ITrimoraFileNameChange> rule = MakeRule({.path = u"/out", .suffix = text});
        EXPECT_EQ(XmlOf(rule.Get())->SaveAsChild(tree.root, nullptr, &element, 0), E_INVALIDARG);
        EXPECT_EQ(element, nullptr);
        // The path is valid and only the suffix is not, so this also shows that no half-written
        // element is left behind.
        EXPECT_EQ(tree.root->children, nullptr);

        // The pair holding it fails the same way.
        const ComPtr<ITrimoraFileNameChanges> pair = PairOf(nullptr, rule.Get());
        EXPECT_EQ(XmlOf(pair.Get())->SaveAsChild(tree.root, nullptr, nullptr, 0), E_INVALIDARG);
        EXPECT_EQ(tree.root->children, nullptr);
    }
}

// libxml2 takes any bytes into a tree; a load must not turn them into some other name.
TEST(RuleXml, ATextThatIsNotUtf8RefusesTheLoad)
{
    // Built by hand because the parser would reject such bytes before the load saw them.
    XmlTree tree;
    xmlNode* element = xmlNewChild(tree.root, nullptr, XmlText("TrimoraFileNameChange"), nullptr);
    xmlSetProp(element, XmlText("ClassName"), XmlText("TrimoraFileNameChange"));
    // In UTF-8 the byte E9 opens a three-byte sequence, and the dot cannot continue it.
    xmlSetProp(element, XmlText("Suffix"), XmlText("\xE9.p"));
    const ComPtr<ITrimoraFileNameChange> rule = MakeRule({.suffix = u"s", .extType = 1});
    EXPECT_EQ(XmlOf(rule.Get())->LoadFromNode(element, 0), E_FAIL);
    // The type stays at 1 although the element has no NewExtNameType, which a successful load
    // would read as 0. So the refused load changed nothing.
    ExpectRule(rule.Get(), {.suffix = u"s", .extType = 1});
}

TEST(RulePairXml, BothRulesAndTheFlagRoundTrip)
{
    const ComPtr<ITrimoraFileNameChanges> saved = PairOf(MakeRule(kRules[1]).Get(), MakeRule(kRules[2]).Get());
    const auto file = SaveAndReparse(saved.Get(), "FileNameChanges");
    ASSERT_EQ(file.result, S_OK);
    xmlNode* element = xmlFirstElementChild(file.Root());
    EXPECT_STREQ(reinterpret_cast<const char*>(element->name), "FileNameChanges");
    EXPECT_EQ(Attribute(element, "IsExcludeOutputFileName"), "true");
    EXPECT_STREQ(reinterpret_cast<const char*>(xmlFirstElementChild(element)->name), "OriginalNameChange");
    EXPECT_STREQ(reinterpret_cast<const char*>(xmlLastElementChild(element)->name), "OutputNameChange");

    const ComPtr<ITrimoraFileNameChanges> loaded = PairOf(nullptr, nullptr);
    ASSERT_EQ(XmlOf(loaded.Get())->LoadFromChild(file.Root(), "FileNameChanges", 0), S_OK);
    // The loaded pair has rule objects of its own and does not share those of the saved pair.
    EXPECT_NE(loaded->GetOriginalNameChange(), saved->GetOriginalNameChange());
    ExpectRule(loaded->GetOriginalNameChange(), kRules[1]);
    ExpectRule(loaded->GetOutputNameChange(), kRules[2]);
    EXPECT_TRUE(loaded->IsExcludeOutputFileName());
}

TEST(RulePairXml, MissingOrRefusedRulesAndFlagKeepWhatThePairHeld)
{
    const XmlDocPtr doc =
        Parse(R"(<Root><TrimoraFileNameChanges ClassName="TrimoraFileNameChanges" IsExcludeOutputFileName="maybe">
        <OriginalNameChange ClassName="Wrong" Prefix="x"/></TrimoraFileNameChanges></Root>)");
    const ComPtr<ITrimoraFileNameChange> original = MakeRule(kRules[1]);
    const ComPtr<ITrimoraFileNameChange> output = MakeRule(kRules[3]);
    const ComPtr<ITrimoraFileNameChanges> pair = PairOf(original.Get(), output.Get());
    ASSERT_EQ(XmlOf(pair.Get())->LoadFromChild(RootOf(doc), nullptr, 0), S_OK);
    // Same pointers, not just equal values: the refused child and the absent one leave the held
    // rule objects in place, and the load as a whole still succeeds.
    EXPECT_EQ(pair->GetOriginalNameChange(), original.Get());
    EXPECT_EQ(pair->GetOutputNameChange(), output.Get());
    // "maybe" counts as neither true nor false here, so the flag keeps its value, unlike a rule's
    // overwrite flag, which turns false.
    EXPECT_TRUE(pair->IsExcludeOutputFileName());

    const XmlDocPtr off =
        Parse(R"(<Root><P ClassName="TrimoraFileNameChanges" IsExcludeOutputFileName="false"/></Root>)");
    ASSERT_EQ(XmlOf(pair.Get())->LoadFromChild(RootOf(off), "P", 0), S_OK);
    EXPECT_FALSE(pair->IsExcludeOutputFileName());
    const XmlDocPtr wrong =
        Parse(R"(<Root><P ClassName="TrimoraFileNameChange" IsExcludeOutputFileName="true"/></Root>)");
    // The class name is the single rule's, so the load is refused and the flag stays false
    // although the element says true.
    EXPECT_EQ(XmlOf(pair.Get())->LoadFromChild(RootOf(wrong), "P", 0), E_FAIL);
    EXPECT_FALSE(pair->IsExcludeOutputFileName());
}

TEST(XmlChild, LoadFromChildTakesTheFirstNodeOfTheNameOfAnyType)
{
    const ComPtr<ITrimoraFileNameChange> rule = MakeRule({});
    const XmlDocPtr empty = Parse("<Root/>");
    // An absent element has its own code, which lets a caller tell it from one that was found but
    // refused with E_FAIL.
    EXPECT_EQ(XmlOf(rule.Get())->LoadFromChild(RootOf(empty), nullptr, 0), TRIMORA_E_NOT_FOUND);
    const XmlDocPtr other = Parse(R"(<Root><Other ClassName="TrimoraFileNameChange"/></Root>)");
    EXPECT_EQ(XmlOf(rule.Get())->LoadFromChild(RootOf(other), nullptr, 0), TRIMORA_E_NOT_FOUND);
    // A processing instruction of that name comes first and is no element: the load fails.
    const XmlDocPtr pi =
        Parse(R"(<Root><?TrimoraFileNameChange x?><TrimoraFileNameChange ClassName="TrimoraFileNameChange"/></Root>)");
    EXPECT_EQ(XmlOf(rule.Get())->LoadFromChild(RootOf(pi), nullptr, 0), E_FAIL);
}

TEST(XmlChild, SaveAsChildAppendsLastUnderTheGivenName)
{
    XmlTree tree;
    const ComPtr<ITrimoraFileNameChange> rule = MakeRule({});
    xmlNode* first = nullptr;
    xmlNode* second = nullptr;
    ASSERT_EQ(XmlOf(rule.Get())->SaveAsChild(tree.root, nullptr, &first, 0), S_OK);
    ASSERT_EQ(XmlOf(rule.Get())->SaveAsChild(tree.root, "OutputNameChange", &second, 0), S_OK);
    // Both children hang under the root in the order of the calls. The first took the rule's
    // default element name, the second the name passed in.
    EXPECT_EQ(tree.root->children, first);
    EXPECT_EQ(tree.root->last, second);
    EXPECT_STREQ(reinterpret_cast<const char*>(first->name), "TrimoraFileNameChange");
    EXPECT_STREQ(reinterpret_cast<const char*>(second->name), "OutputNameChange");
    EXPECT_EQ(first->ns, nullptr);
    // A parent is required; a null one is refused.
    EXPECT_EQ(XmlOf(rule.Get())->SaveAsChild(nullptr, nullptr, nullptr, 0), E_INVALIDARG);
}

}  // namespace
