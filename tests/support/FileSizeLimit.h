#pragma once

#include <QByteArray>
#include <functional>
#include <optional>
#include <sys/resource.h>

// Runs `act` in a child process whose files cannot grow past `limit` bytes
// (writes beyond it fail with EFBIG rather than killing the child) and
// returns what `act` returned there; nothing when the child went wrong.
std::optional<QByteArray> InChildWithFileSizeLimit(rlim_t limit, const std::function<QByteArray()>& act);
