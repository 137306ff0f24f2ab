#pragma once

// The clamp used by the paged windows of the device lists.
class DeviceListPagination {
public:
    static constexpr int defaultPageSize = 20;

    // 0 for an empty list; otherwise the requested count (the default page size when none was asked for)
    // limited to 1 ... total.
    static int clampLimit(int requested, int total);
};
