// Runs a step with the process's file size limit lowered, so that its writes
// fail part-way as on a full disk.
#pragma once

#include <sys/resource.h>

#include <functional>

namespace Varnock {

// The step's result; the limit and the SIGXFSZ disposition are restored.
int WithFileSizeLimit(rlim_t bytes, const std::function<int()>& step);

}  // namespace Varnock
