/*
 * Implements status_writer over a shared CStatus. build_status_writer wraps the pointer it is
 * given, and write_product_family sets that status's ProductFamily to QM4420.
 */
#include "status/status_writer.h"

namespace {

class status_writer_impl final : public status_writer
{
public:
    explicit status_writer_impl(std::shared_ptr<VpSts::CStatus> status) : status_(std::move(status)) {}

    void write_product_family() override { status_->ProductFamily = VpSts::ProductFamilyType::QM4420; }

private:
    std::shared_ptr<VpSts::CStatus> status_;
};

} // namespace

std::shared_ptr<status_writer> build_status_writer(const std::shared_ptr<VpSts::CStatus>& status)
{
    return std::make_shared<status_writer_impl>(status);
}
