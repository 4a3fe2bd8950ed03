/*
 * Functions from any thread wait in a mutex-guarded queue, and one posted Qt event for each makes
 * the event loop of the opening thread take the oldest and run it. A blocking call wraps its
 * function in a task and waits on the future. Outside open and close there is no receiver, so
 * posts are dropped.
 */
#include "frontend/qt/window_thread.h"

#include "arch/os2/requests.h"
#include "frontend/qt/message_boxes.h"

#include <QCoreApplication>
#include <QEvent>

#include <deque>
#include <future>

namespace
{

std::mutex queue_mutex;
std::deque<std::function<void()>> queue;
std::unique_ptr<QObject> receiver;
thread_local bool serves_windows = false;

// One function for each event, so that a function which runs a dialog does not hold up those behind it.
class queue_receiver : public QObject
{
    void customEvent(QEvent *) override
    {
        std::unique_lock lock{queue_mutex};
        const std::function<void()> function = std::move(queue.front());
        queue.pop_front();
        // Released before the call, because the function may itself post and would otherwise
        // deadlock on the mutex.
        lock.unlock();
        function();
    }
};

} // namespace

void window_thread_open()
{
    const std::lock_guard lock{queue_mutex};
    receiver = std::make_unique<queue_receiver>();
    serves_windows = true;
}

void window_thread_close()
{
    const std::lock_guard lock{queue_mutex};
    // Destroying the receiver also discards its pending events, so none finds the queue empty.
    receiver.reset();
    queue.clear();
}

bool is_window_thread()
{
    return serves_windows;
}

void window_thread_post(std::function<void()> function)
{
    const std::lock_guard lock{queue_mutex};
    if (!receiver)
        return;
    queue.push_back(std::move(function));
    QCoreApplication::postEvent(receiver.get(), new QEvent{QEvent::User});
}

void window_thread_call(const std::function<void()> &function)
{
    // Waiting here on the window thread would block the very loop that has to run the task.
    if (is_window_thread()) {
        function();
        return;
    }
    // A task that is dropped makes its future ready too.
    auto task = std::make_shared<std::packaged_task<void()>>(function);
    const std::future<void> done = task->get_future();
    // std::function needs a copyable callable and a packaged_task is move-only, hence the shared
    // pointer.
    window_thread_post([task = std::move(task)] { (*task)(); });
    done.wait();
}

int window_request_run(std::function<int()> action)
{
    return emulation_request_run(std::move(action), [] {
        const bool needs_answer = message_box_insist();
        QCoreApplication::processEvents(needs_answer ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    });
}
