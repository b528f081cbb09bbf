#pragma once

class QUrl;

namespace SecureEndpoint {

// Whether a request carrying secrets (keys in the query, identifiers) may go
// to this URL: https to any host, plain http only to this computer's loopback
// addresses (127.0.0.0/8, ::1, "localhost"), where nothing travels the network.
bool isAllowed(const QUrl &url);

} // namespace SecureEndpoint
