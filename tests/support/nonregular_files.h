// Files that are no regular files, for the tests of opens that must refuse them at once: a FIFO
// that nobody writes to (an open for reading would wait for a writer, a read for data) and a
// symbolic link to /dev/zero (a read never ends).
#pragma once

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport {

// A FIFO at path (created here, removed by whoever removes its folder).
inline std::string MakeFifo(const std::string& path) {
    if (::mkfifo(path.c_str(), 0644) != 0)
        throw std::runtime_error("cannot create the FIFO " + path);
    return path;
}

// A symbolic link at path to /dev/zero.
inline std::string MakeLinkToZero(const std::string& path) {
    std::filesystem::create_symlink("/dev/zero", path);
    return path;
}

// Runs work on a thread of its own and tells whether it ended within the limit. When it has
// not, each FIFO of `fifos` is opened for writing and closed again, so that an open or a read
// waiting on one of them goes on and ends: the test then fails instead of hanging.
inline bool EndsPromptly(const std::function<void()>& work, const std::vector<std::string>& fifos,
                         std::chrono::seconds limit = std::chrono::seconds(10)) {
    std::packaged_task<void()> task(work);
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    const bool prompt = done.wait_for(limit) == std::future_status::ready;
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        for (const std::string& fifo : fifos) {
            const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        }
    }
    runner.join();
    done.get(); // an exception of the work reaches the test
    return prompt;
}

} // namespace testsupport
