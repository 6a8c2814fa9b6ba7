#pragma once
// A route of the embedded web server: the handler base of CivetWeb, owned
// through a shared pointer and registered by the core service for a path.
// Every handler a route overrides answers its request and returns true;
// methods it does not override are left to the web server.

#include <CivetServer.h>

class IRoute : public CivetHandler
{
public:
    ~IRoute() override = default;
};
