#pragma once
// The service's version, as "--version" prints it and the status document
// reports it.

inline constexpr const char* service_version = "1.5.0.145";
