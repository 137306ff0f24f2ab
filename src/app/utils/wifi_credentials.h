#pragma once

#include <QString>

#include <optional>

// What a router accepts as a Wi-Fi network name and a WPA pre-shared key, checked before anything is sent: a
// value the radio cannot carry would otherwise leave a half-applied change on the router.
namespace wifi_credentials {
// 802.11 carries at most 32 bytes of network name: a Persian letter takes two of them in UTF-8.
inline constexpr int maxNetworkNameBytes = 32;
inline constexpr int minPassphraseLength = 8;
inline constexpr int maxPassphraseLength = 63;
inline constexpr int rawKeyHexDigits = 64;

// Why the network name cannot be used, or none when it can. It must not be empty.
std::optional<QString> networkNameProblem(const QString &name);
// Why the pre-shared key cannot be used, or none when it can: 8 to 63 printable ASCII characters (a
// passphrase) or 64 hexadecimal digits (the raw key).
std::optional<QString> keyProblem(const QString &key);
} // namespace wifi_credentials
