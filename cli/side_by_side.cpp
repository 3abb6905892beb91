/*
 * Threads draw job numbers from one shared counter until these run out or may_start refuses.
 */
#include "cli/side_by_side.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

void run_side_by_side(int count, int at_once, const std::function<void(int index)>& job,
                      const std::function<bool()>& may_start)
{
    std::atomic<int> next{0};
    const auto take_jobs = [&] {
        while (may_start()) {
            // The increment is atomic, so no two threads get the same index; next may end above
            // count.
            const int index = next++;
            if (index >= count)
                return;
            job(index);
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(std::min(count, at_once));
    for (int i = 0; i < std::min(count, at_once); ++i)
        threads.emplace_back(take_jobs);
    for (std::thread& thread : threads)
        thread.join();
}
