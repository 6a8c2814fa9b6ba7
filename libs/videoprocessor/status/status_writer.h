#pragma once
// Stamps the product family into the service's status document.
#include "status/status.h"

#include <memory>

class status_writer
{
public:
    // Sets the document's ProductFamily to this product, "QM-4420".
    virtual void write_product_family() = 0;

protected:
    // Owned only through shared pointers made for the implementation.
    ~status_writer() = default;
};

std::shared_ptr<status_writer> build_status_writer(const std::shared_ptr<VpSts::CStatus>& status);
