#include "utils/device_list_pagination.h"

#include <algorithm>

int DeviceListPagination::clampLimit(int requested, int total)
{
    if (total < 1) {
        return 0;
    }
    const int wanted = requested < 1 ? defaultPageSize : requested;
    return std::clamp(wanted, 1, total);
}
