#pragma once

#include <cstdint>

#include "core/folder_handle.h"

namespace zentaro::testing {

/// The real-time clock a minute ahead, as a FolderClock for real folders:
/// their last change is always past a tick of it, so that a listing read at
/// once vouches for the folder, as one read a tick later would. Only for
/// tests that make no change the listing must notice: a change within the
/// tick of the one before may leave a real folder's stamp as it was
/// (InMemoryFiles stamps every change apart).
inline std::int64_t clock_a_minute_ahead() { return system_time_ns() + 60'000'000'000; }

}  // namespace zentaro::testing
