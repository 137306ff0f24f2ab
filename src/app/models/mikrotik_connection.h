#pragma once

#include "routeros/router_endpoint.h"

// The parameters of one router log-in, carried between the screens, the manager and the service: host,
// port (the application always sets RouterEndpoint::apiPort, 2752), user name, password and TLS choice.
using MikroTikConnection = RouterEndpoint;
