#pragma once

#include "models/client_info.h"

// How a device's row reads on the home and detail screens: whether its lease counts as static and whether it
// waits for the owner's approval.
namespace DeviceRowRules {

// A record without the static answer counts as static only when its router row says "dynamic" false or no.
bool countsAsStatic(const ClientInfo &client);

// A device with an address and a lease that is not static (or a MAC to make one from), other than the PC
// itself. The new-connection lock plays no part: a dynamic lease waits either way.
bool waitsForApproval(const ClientInfo &client, bool isCurrentDevice);

} // namespace DeviceRowRules
