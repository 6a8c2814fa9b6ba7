#pragma once

#include "service.pb.h"

#include <cstdint>
#include <vector>

// The readings of the two status replies: error flags from the bits of the
// first two data bytes, then temperature and supply voltages from big-endian
// words (and, for the image controller, light sensor and brightness).

// `data` holds at least kvrp2::image_status_size bytes.
qm4420::ControllerStatus controller_status_of(const std::vector<uint8_t>& data);

// `data` holds at least kvrp2::cluster_status_size bytes; later bytes are not
// used.
qm4420::ClusterStatus cluster_status_of(const std::vector<uint8_t>& data);
