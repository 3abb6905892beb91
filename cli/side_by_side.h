#pragma once

#include <functional>

// Runs job(0) to job(count - 1), at most at_once at a time, each in a thread of its own. A job
// starts only while may_start() allows it; one that has started always runs to its end. Returns
// once every started job has ended.
void run_side_by_side(int count, int at_once, const std::function<void(int index)>& job,
                      const std::function<bool()>& may_start);
