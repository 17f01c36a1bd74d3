/*
 * Checks the text describeError() finds for an error, given either as an exception or as an
 * exception_ptr.
 */
#include "OrvanePlatform/OrvaneError.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace orvane;

namespace {
struct SampleError : OrvaneError {
    QString description() const override { return QStringLiteral("kø full — «prøv igjen»"); }
};
} // namespace

TEST(OrvaneError, DescribesOwnErrorsByDescriptionAndOthersByWhat)
{
    // The text has letters beyond ASCII, so a detour through a narrower encoding would show.
    EXPECT_EQ(describeError(SampleError{}), QStringLiteral("kø full — «prøv igjen»"));
    EXPECT_EQ(describeError(std::runtime_error("disk full")), QStringLiteral("disk full"));

    EXPECT_EQ(describeError(std::make_exception_ptr(SampleError{})), QStringLiteral("kø full — «prøv igjen»"));
    EXPECT_EQ(describeError(std::make_exception_ptr(std::runtime_error("disk full"))), QStringLiteral("disk full"));
    // An int has neither description() nor what(), so a fixed text is used. A null pointer means
    // no error and gives an empty text.
    EXPECT_EQ(describeError(std::make_exception_ptr(42)), QStringLiteral("unknown error"));
    EXPECT_EQ(describeError(std::exception_ptr()), QString());
}
