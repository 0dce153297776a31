// How many flakes fall on a day of December.
#include <algorithm>

#include "runtime/Numeric.h"
#include "snow/Snow.h"

namespace pw {

// "1224" gives month 12 and day 24, which falls in the row 23 to 25 and returns 20. A text of two
// characters or fewer has day 0, which matches no row.
float SnowCountFor(const std::string& mmdd) {
    const double month = NumericValue(mmdd.substr(0, std::min<std::size_t>(2, mmdd.size())));
    const double day = mmdd.size() > 2 ? NumericValue(mmdd.substr(2)) : 0.0;
    if (month != 12) return 0;
    struct Row {
        double first, last;
        float count;
    };
    static constexpr Row kTable[] = {{10, 12, 3},  {13, 14, 6},  {15, 16, 9}, {17, 18, 12},
                                     {19, 20, 15}, {21, 22, 18}, {23, 25, 20}};
    for (const Row& row : kTable)
        for (double d = row.first; d <= row.last; ++d)
            if (day == d) return row.count;  // 24.5 matches no day
    return 0;
}

}  // namespace pw
