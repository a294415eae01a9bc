// The exception guard of interface operations and exports: what each form answers for a body
// that returns, runs out of memory or throws anything else.
#include "engine/foundation/guarded_call.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

// The ways a guarded body can end. The last one throws an int, which a handler for std::exception
// does not catch.
enum class Outcome { Returns, OutOfMemory, Throws, ThrowsNonException };

// Plays the guarded body: hands back the value or throws as told. R is deduced from the value, so
// one helper serves HRESULT, integer, pointer and optional bodies.
template <class R>
R Finish(Outcome outcome, R value)
{
    switch (outcome) {
    case Outcome::Returns: return value;
    case Outcome::OutOfMemory: throw std::bad_alloc();
    case Outcome::Throws: throw std::runtime_error("failed");
    case Outcome::ThrowsNonException: throw 7;
    }
    // Reached only by a value outside the enumerators.
    return value;
}

struct HresultRow {
    const char* name;
    std::function<HRESULT(Outcome)> call;
    Outcome outcome;
    HRESULT expected;
};

// The form without a failure code tells exceptions apart: bad_alloc gives E_OUTOFMEMORY, the rest
// E_FAIL. The body answers S_FALSE rather than S_OK, so a guard that flattened success codes would
// be noticed.
HRESULT Plain(Outcome outcome)
{
    return GuardedCall([&] { return Finish(outcome, S_FALSE); });
}
// With a named code each failure gives that code. Out of memory looks the same as in the plain
// form, so the row with another exception is the one that separates them.
HRESULT Creator(Outcome outcome)
{
    return GuardedCall(E_OUTOFMEMORY, [&] { return Finish(outcome, S_FALSE); });
}
// Here even bad_alloc becomes the named code, unlike in the plain form.
HRESULT Writer(Outcome outcome)
{
    return GuardedCall(TRIMORA_E_FILE_WRITE, [&] { return Finish(outcome, S_FALSE); });
}

TEST(GuardedCall, HresultFormsMapEveryExceptionToTheirCode)
{
    const HresultRow rows[] = {
        {.name = "plain, returns", .call = Plain, .outcome = Outcome::Returns, .expected = S_FALSE},
        {.name = "plain, out of memory", .call = Plain, .outcome = Outcome::OutOfMemory, .expected = E_OUTOFMEMORY},
        {.name = "plain, other exception", .call = Plain, .outcome = Outcome::Throws, .expected = E_FAIL},
        {.name = "plain, thrown int", .call = Plain, .outcome = Outcome::ThrowsNonException, .expected = E_FAIL},
        {.name = "creator, returns", .call = Creator, .outcome = Outcome::Returns, .expected = S_FALSE},
        {.name = "creator, out of memory", .call = Creator, .outcome = Outcome::OutOfMemory, .expected = E_OUTOFMEMORY},
        {.name = "creator, other exception", .call = Creator, .outcome = Outcome::Throws, .expected = E_OUTOFMEMORY},
        {.name = "writer, returns", .call = Writer, .outcome = Outcome::Returns, .expected = S_FALSE},
        {.name = "writer, out of memory",
         .call = Writer,
         .outcome = Outcome::OutOfMemory,
         .expected = TRIMORA_E_FILE_WRITE},
        {.name = "writer, thrown int",
         .call = Writer,
         .outcome = Outcome::ThrowsNonException,
         .expected = TRIMORA_E_FILE_WRITE},
    };
    for (const HresultRow& row : rows)
        EXPECT_EQ(row.call(row.outcome), row.expected) << row.name;
}

TEST(GuardedCall, ValueFormsAnswerTheirFailureValue)
{
    const Outcome failures[] = {Outcome::OutOfMemory, Outcome::Throws, Outcome::ThrowsNonException};
    using Text = std::optional<std::string>;
    int target = 0;
    EXPECT_EQ(GuardedCall(-1, [] { return Finish(Outcome::Returns, int32_t{5}); }), 5);
    // nullptr's own type could not carry &target, so the result has to take the body's pointer
    // type.
    EXPECT_EQ(GuardedCall(nullptr, [&]() -> int* { return Finish(Outcome::Returns, &target); }), &target);
    EXPECT_EQ(GuardedCall(Text(), [] { return Finish(Outcome::Returns, Text("x")); }), "x");
    // The kind of exception makes no difference to the value forms: each answers the value passed
    // first. For the optional that is nullopt, which stays distinct from an empty string.
    for (const Outcome outcome : failures) {
        EXPECT_EQ(GuardedCall(-1, [&] { return Finish(outcome, int32_t{5}); }), -1);
        EXPECT_EQ(GuardedCall(nullptr, [&]() -> int* { return Finish(outcome, &target); }), nullptr);
        EXPECT_FALSE(GuardedCall(false, [&] { return Finish(outcome, true); }));
        EXPECT_EQ(GuardedCall(Text(), [&] { return Finish(outcome, Text("x")); }), std::nullopt);
    }
}

}  // namespace
