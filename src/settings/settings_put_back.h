#pragma once
// Putting back settings that a change saved, without undoing what another
// change stored after it.

#include "service.pb.h"

// Gives each field of `current` its value in `before` where `current` still
// holds its value in `written`: a change that replaced `before` by `written`
// is undone wherever no other value was stored since, and a value that
// another change stored meanwhile stays. A field the change left as it was
// keeps the value `current` holds. Fields this version does not know go back
// by their number the same way, so a change undone with nothing stored since
// leaves `current` as `before` was, byte for byte.
void put_back_unchanged_fields(qm4420::Config& current, const qm4420::Config& before,
                               const qm4420::Config& written);
