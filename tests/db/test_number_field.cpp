// The quick reading of numbers laid out as nearly every writer lays them out agrees with the
// general one on every field it takes, and leaves every other field to it.

#include "db/vtab/number_field.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace {

using db::dbf::parseAlignedUnits;
using db::dbf::parseUnits;
using db::dbf::Parsed;

struct Field
{
    std::string text;
    int fieldDecimals;
    int decimals; // of the column: the field's, or more
    bool aligned; // whether the quick reading takes it
    std::int64_t units;
};

// A record of eight bytes of another field before this one, then the field.
struct Record
{
    explicit Record(const std::string& field, char before = '9')
        : bytes(std::string(8, before) + field)
    {
    }
    const char* field() const { return bytes.data() + 8; }
    std::string bytes;
};

bool quick(const Record& record, int length, int fieldDecimals, int decimals, std::int64_t& units)
{
    return parseAlignedUnits(record.field(), length, fieldDecimals, decimals, 8, units);
}

TEST(NumberField, AlignedNumbersAndTheRest)
{
    const Field cases[] = {
        {"  20200315", 0, 0, true, 20200315},
        {"20200315", 0, 0, true, 20200315},
        {"         3", 0, 0, true, 3},
        {"         0", 0, 0, true, 0},
        {"        -5", 0, 0, true, -5},
        {"        -0", 0, 0, true, 0},
        {"     35.20", 2, 2, true, 3520},
        {"     -5.07", 2, 2, true, -507},
        {"      0.00", 2, 2, true, 0},
        {" 123456.7", 1, 1, true, 1234567},
        {"   12345678.9", 1, 1, true, 123456789},
        {"  9999999.99", 2, 2, true, 999999999},
        {"     35.20", 2, 4, true, 352000}, // a column of more decimals than the field
        {"12345678", 0, 0, true, 12345678},
        {"1", 0, 0, true, 1},
        {"-1", 0, 0, true, -1},
        // Left to the general reading:
        {"  21474836.47", 2, 2, false, 0}, // more than ten characters
        {" 123456789", 0, 0, false, 0}, // nine digits
        {"         +5", 0, 0, false, 0},
        {"     35.2 ", 2, 2, false, 0}, // left-aligned digits after the point
        {"35        ", 0, 0, false, 0}, // left-aligned
        {"   3 5    ", 0, 0, false, 0},
        {"    1 2", 0, 0, false, 0},
        {"          ", 0, 0, false, 0}, // blank
        {"      -   ", 0, 0, false, 0},
        {"         -", 0, 0, false, 0},
        {"     35,20", 2, 2, false, 0},
        {"    3.520", 2, 2, false, 0}, // the point elsewhere
        {"      .20", 2, 2, false, 0},
        {"     35.20", 2, 1, false, 0}, // more decimals than the column keeps
        {"   1e5", 0, 0, false, 0},
        {"  !2", 0, 0, false, 0},
        {"  -!2", 0, 0, false, 0},
        {std::string("   \0" "12", 6), 0, 0, false, 0},
        {"0000000012.00", 2, 2, false, 0}, // more than ten characters
        {"--5", 0, 0, false, 0},
    };
    for (const Field& c : cases) {
        SCOPED_TRACE(c.text);
        const Record record(c.text);
        const int length = int(c.text.size());
        std::int64_t units = -77;
        ASSERT_EQ(quick(record, length, c.fieldDecimals, c.decimals, units), c.aligned);
        if (!c.aligned)
            continue;
        EXPECT_EQ(units, c.units);
        std::int64_t general = -77;
        ASSERT_EQ(parseUnits(record.field(), record.field() + length, c.decimals, general), Parsed::Value);
        EXPECT_EQ(general, units);
    }
}

// What lies before the field does not count, spaces or digits, when the field is short.
TEST(NumberField, BytesBeforeAShortFieldAreNotRead)
{
    for (const char before : {' ', '7', '-', '\0'}) {
        std::int64_t units = 0;
        ASSERT_TRUE(quick(Record("  42", before), 4, 0, 0, units));
        EXPECT_EQ(units, 42);
        ASSERT_TRUE(quick(Record("4.25", before), 4, 2, 2, units));
        EXPECT_EQ(units, 425);
    }
    // Without eight readable bytes before a short field's end the general reading is left to it.
    std::int64_t units = 0;
    EXPECT_FALSE(parseAlignedUnits(Record("  42").field(), 4, 0, 0, 3, units));
}

// Fields of every layout of a few characters: where the quick reading takes one, the general
// reading gives the same units.
TEST(NumberField, AgreesWithTheGeneralReadingOnRandomFields)
{
    std::mt19937 random(2008);
    const std::string alphabet = "0123456789     -.+";
    int taken = 0;
    for (int i = 0; i < 200000; ++i) {
        const int length = 1 + int(random() % 13);
        const int fieldDecimals = length >= 3 && random() % 2 ? 1 + int(random() % std::min(length - 2, 4)) : 0;
        const int decimals = fieldDecimals + int(random() % 2);
        std::string text(std::size_t(length), ' ');
        const int spaces = int(random() % std::uint32_t(length + 1));
        for (int k = spaces; k < length; ++k)
            text[std::size_t(k)] = random() % 8 ? char('0' + random() % 10) : alphabet[random() % alphabet.size()];
        if (fieldDecimals > 0 && random() % 4)
            text[std::size_t(length - fieldDecimals - 1)] = '.';
        const Record record(text, char('0' + random() % 10));
        std::int64_t units = 0;
        if (!quick(record, length, fieldDecimals, decimals, units))
            continue;
        ++taken;
        std::int64_t general = 0;
        ASSERT_EQ(parseUnits(record.field(), record.field() + length, decimals, general), Parsed::Value) << text;
        ASSERT_EQ(general, units) << text;
    }
    EXPECT_GT(taken, 20000);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
