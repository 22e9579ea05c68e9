// Stand-in for P&E's unitppcnexus: drives the simulated board TCK by TCK. On the parallel
// port every exchange is performed at once; on USB the library keeps a queue of up to 10,000
// exchanges that one processing performs as one USB transaction. Each exchange (or each
// processing) holds the board's mutex, so that two threads never interleave inside one.
#include "sim/board.h"
#include "sim/standin/standin_exports.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

enum class Port { Closed, Parallel, Usb };

constexpr unsigned kPortTypeParallel = 1;
constexpr unsigned kPortTypeUsb = 3;
constexpr std::size_t kQueueCapacity = 10000;

struct Exchange {
    std::uint16_t tms;
    std::uint16_t tdi;
    std::uint8_t count;
};

// Guarded by the board's mutex.
struct Library {
    Port port = Port::Closed;
    std::vector<Exchange> queue;
    std::vector<std::uint16_t> results; // of the last processing
};

Library& Lib() {
    static Library library;
    return library;
}

std::unique_lock<std::mutex> LockBoard() {
    return std::unique_lock<std::mutex>(vrksim::TheBoard().Mutex());
}

// Clocks one exchange into the board: bit i of TMS and TDI on clock i. The sampled TDO bits
// come back in the top `count` bits, the first at bit 16 - count.
std::uint16_t Perform(const Exchange& e) {
    vrksim::Board& board = vrksim::TheBoard();
    const int count = e.count > 16 ? 16 : e.count;
    std::uint32_t result = 0;
    for (int i = 0; i < count; ++i) {
        const bool tdo = board.Clock(((e.tms >> i) & 1u) != 0, ((e.tdi >> i) & 1u) != 0);
        if (tdo)
            result |= 1u << (16 - count + i);
    }
    ++board.Count().exchanges;
    return static_cast<std::uint16_t>(result);
}

// A test that watches the program from outside (it ends the process, say, by taking its
// display away) counts the closes: with VRKSIM_CLOSE_LOG naming a file, every close appends
// the line "close_port" to it.
void LogClose() {
    const char* path = std::getenv("VRKSIM_CLOSE_LOG");
    if (path == nullptr || *path == '\0')
        return;
    if (std::FILE* log = std::fopen(path, "a")) {
        std::fputs("close_port\n", log);
        std::fclose(log);
    }
}

} // namespace

STANDIN_API std::uint8_t open_port(unsigned portType, std::uint16_t portNumber) {
    auto lock = LockBoard();
    Library& lib = Lib();
    lib.port = Port::Closed;
    if (portNumber != 1)
        return 0;
    if (portType == kPortTypeParallel)
        lib.port = Port::Parallel;
    else if (portType == kPortTypeUsb)
        lib.port = Port::Usb;
    return lib.port != Port::Closed;
}

STANDIN_API void close_port() {
    auto lock = LockBoard();
    Lib().port = Port::Closed;
    LogClose();
}

STANDIN_API std::uint16_t data_exchange16(std::uint16_t tms, std::uint16_t tdi,
                                          std::uint8_t count) {
    auto lock = LockBoard();
    Library& lib = Lib();
    if (lib.port == Port::Closed || count == 0)
        return 0;
    if (lib.port == Port::Usb)
        ++vrksim::TheBoard().Count().usbTransactions;
    return Perform({tms, tdi, count});
}

STANDIN_API std::int32_t queue_data_exchange16(std::uint16_t tms, std::uint16_t tdi,
                                               std::uint8_t count) {
    auto lock = LockBoard();
    Library& lib = Lib();
    if (lib.queue.empty())
        lib.results.clear();
    if (lib.queue.size() >= kQueueCapacity)
        return -1;
    lib.queue.push_back({tms, tdi, count});
    return static_cast<std::int32_t>(lib.queue.size() - 1);
}

STANDIN_API void process_all_queued_exchanges() {
    auto lock = LockBoard();
    Library& lib = Lib();
    lib.results.assign(lib.queue.size(), 0);
    if (lib.port != Port::Closed) {
        if (lib.port == Port::Usb)
            ++vrksim::TheBoard().Count().usbTransactions;
        for (std::size_t i = 0; i < lib.queue.size(); ++i)
            lib.results[i] = lib.queue[i].count == 0 ? 0 : Perform(lib.queue[i]);
    }
    lib.queue.clear();
}

STANDIN_API std::uint16_t get_exchange16_result(std::int32_t handle) {
    auto lock = LockBoard();
    const Library& lib = Lib();
    if (handle < 0 || static_cast<std::size_t>(handle) >= lib.results.size())
        return 0;
    return lib.results[static_cast<std::size_t>(handle)];
}

STANDIN_API std::int32_t check_number_of_queued_exchanges() {
    auto lock = LockBoard();
    return static_cast<std::int32_t>(Lib().queue.size());
}

STANDIN_API void set_pin_values(std::uint8_t reset, std::uint8_t second) {
    standin::Ignore(second);
    auto lock = LockBoard();
    if (Lib().port != Port::Closed)
        vrksim::TheBoard().SetReset(reset == 0);
}

STANDIN_API std::uint8_t read_ready_pin() {
    auto lock = LockBoard();
    return Lib().port != Port::Closed;
}
