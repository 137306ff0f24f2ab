#pragma once

// The traffic of the devices online on the simulated router: what each associated wireless device and each hotspot
// session sends and receives, counted in their rows, unless the device is cut off (SimCutOffRules).

#include <chrono>

class SimRouter;

// One step of `elapsed`. The registrations first follow the access list (SimRouter::followAccessList); then each
// registration's "bytes" and "packets" ("tx,rx", tx towards the device) and each hotspot session's "bytes-in",
// "bytes-out", "packets-in" and "packets-out" ("in" from the device) grow at the device's own rate (from its MAC:
// about 2 to 250 kB/s towards the device, a third to an eighth of that from it), unless its traffic is cut off:
// then they stay as they are. Nothing else in the rows changes. One pass over those two menus.
void growSimTraffic(SimRouter &router, std::chrono::milliseconds elapsed);
