#include "arch/os2/requests.h"

#include "arch/os2/ui.h"

#include "arch/os2/ui_settings.h"
#include "arch/os2/vsync_os2.h"

#include <condition_variable>
#include <deque>
#include <future>

namespace
{

using namespace std::chrono_literals;
using emulation_request = std::function<void()>;

std::mutex queue_mutex;
std::condition_variable request_arrived;
std::deque<emulation_request> queue;

} // namespace

void emulation_request_post(std::function<void()> action)
{
    const std::lock_guard lock{queue_mutex};
    queue.push_back(std::move(action));
    request_arrived.notify_one();
}

int emulation_request_run(std::function<int()> action, const std::function<void()> &while_waiting)
{
    // Whoever takes the ticket first decides: the emulation thread to run the action, or the maker to give up. So the
    // action never runs after the maker, whose variables it may use, has gone.
    struct waited_request {
        std::packaged_task<int()> task;
        std::atomic_flag ticket;
    };
    const auto request = std::make_shared<waited_request>(std::packaged_task<int()>{[action = std::move(action)] {
        const int result = action();
        ui_settings_publish(); // the maker may read its outcome at once
        return result;
    }});
    std::future<int> result = request->task.get_future();
    emulation_request_post([request] {
        if (!request->ticket.test_and_set())
            request->task();
    });

    while (result.wait_for(1ms) != std::future_status::ready) {
        if (shutdown_flag && !request->ticket.test_and_set())
            return -1;
        if (while_waiting)
            while_waiting();
    }
    return result.get();
}

bool emulation_requests_pending()
{
    const std::lock_guard lock{queue_mutex};
    return !queue.empty();
}

bool emulation_requests_run_next()
{
    std::unique_lock lock{queue_mutex};
    if (queue.empty())
        return false;
    const emulation_request request = std::move(queue.front());
    queue.pop_front();
    lock.unlock();

    {
        const ui_action_hold action;
        request();
    }
    ui_settings_publish();
    return true;
}

void emulation_requests_wait()
{
    std::unique_lock lock{queue_mutex};
    request_arrived.wait_for(lock, 10ms, [] { return !queue.empty(); });
}
