// The arrays of a table's in-memory copy: large ones come from the system in their own mapping,
// small ones from the heap; either keeps its values through growth and shrinking.

#include "db/vtab/large_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>

namespace {

TEST(LargeArray, KeepsItsValuesAcrossSizesAndGrowth)
{
    // Below a quarter megabyte, just past it, a megabyte, across a large page and well beyond,
    // with odd sizes (a large array's end past its last large page is mapped in at once).
    for (const std::size_t count : {std::size_t(1000), std::size_t(32771), std::size_t(1) << 17,
             (std::size_t(3) << 19) + 7, std::size_t(5000001)}) {
        SCOPED_TRACE(count);
        db::LargeArray<std::uint64_t> values(count);
        std::iota(values.begin(), values.end(), std::uint64_t(11));
        values.push_back(7); // grows into a new allocation
        values.resize(values.size() + 3 * count);
        ASSERT_EQ(values[0], 11u);
        ASSERT_EQ(values[count - 1], count + 10);
        ASSERT_EQ(values[count], 7u);
        values.back() = 5;
        values.resize(count / 2);
        values.shrink_to_fit();
        EXPECT_EQ(values[count / 2 - 1], count / 2 + 10);
        db::LargeArray<std::uint64_t> moved = std::move(values);
        EXPECT_EQ(moved.size(), count / 2);
        EXPECT_EQ(moved.front(), 11u);
    }
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
