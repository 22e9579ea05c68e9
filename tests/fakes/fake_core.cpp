/*
 * Holds the state shared by every export of a fake cable library and gives each entry its answer.
 * Each export goes through fake::Record, which locks the mutex, asks Behave for a result and then
 * appends the call to the log, so bytes Behave copies are logged with it. Behave models the P&E
 * exchange queue and the Macraigor capture areas, and gives every other entry a scripted value.
 * The fake_* functions at the end let a test set those scripts and read the log back. Each kind of
 * answer is taken from its pushed values first, then from an installed responder or fixed value,
 * then 0.
 */
#include "tests/fakes/fake_core.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct LoggedCall {
    std::string name;
    std::vector<std::uint64_t> args;
    std::vector<std::uint8_t> bytes;
};

struct QueuedExchange {
    std::uint16_t tms;
    std::uint16_t tdi;
    std::uint8_t count;
};

using ExchangeResponder = std::uint16_t (*)(std::uint16_t tms, std::uint16_t tdi,
                                            std::uint8_t count, void* context);
using ScanResponder = void (*)(std::uint8_t reg, std::uint16_t bits, const std::uint8_t* out,
                               std::uint8_t* in, void* context);

// The most exchanges that can wait in the queue at once; a further queue_data_exchange16 is
// refused until process_all_queued_exchanges empties it.
constexpr std::size_t kQueueCapacity = 10000;

// Every member is guarded by `mutex`; the contexts are handed back unchanged to their responders.
struct State {
    std::mutex mutex;
    std::vector<LoggedCall> log;
    std::deque<std::uint16_t> exchangeResults;
    ExchangeResponder exchangeResponder = nullptr;
    void* exchangeContext = nullptr;
    std::deque<std::vector<std::uint8_t>> captures;
    ScanResponder scanResponder = nullptr;
    void* scanContext = nullptr;
    std::map<std::string, std::deque<std::uint64_t>> pushedReturns;
    std::map<std::string, std::uint64_t> fixedReturns;
    // Exchanges waiting for process_all_queued_exchanges, in queue order; `processed` holds their
    // results by queue position.
    std::vector<QueuedExchange> queue;
    std::vector<std::uint16_t> processed;
};

// A function-local static, so each loaded copy of the fake has exactly one State, built on first
// use.
State& TheState() {
    static State state;
    return state;
}

// Rounds up to whole bytes: 12 bits give (12 + 7) / 8 = 2 bytes, 8 bits give 1.
std::size_t ByteCount(std::uint64_t bits) {
    return static_cast<std::size_t>((bits + 7) / 8);
}

// Pushed results are used first, one per exchange, before the responder is asked; with neither,
// the exchange samples 0.
std::uint16_t NextExchangeResult(State& s, const QueuedExchange& e) {
    if (!s.exchangeResults.empty()) {
        const std::uint16_t value = s.exchangeResults.front();
        s.exchangeResults.pop_front();
        return value;
    }
    if (s.exchangeResponder != nullptr)
        return s.exchangeResponder(e.tms, e.tdi, e.count, s.exchangeContext);
    return 0;
}

// Uses find rather than operator[], so asking about an unscripted name adds no map entries; an
// empty pushed queue falls through to the fixed value.
std::uint64_t ScriptedReturn(State& s, const std::string& name) {
    auto pushed = s.pushedReturns.find(name);
    if (pushed != s.pushedReturns.end() && !pushed->second.empty()) {
        const std::uint64_t value = pushed->second.front();
        pushed->second.pop_front();
        return value;
    }
    auto fixed = s.fixedReturns.find(name);
    return fixed == s.fixedReturns.end() ? 0 : fixed->second;
}

// Fills a capture area of `bits` bits from the script.
void Capture(State& s, std::uint8_t reg, std::uint16_t bits, const std::uint8_t* out,
             std::uint8_t* in) {
    // A scan with no capture area consumes no pushed capture and does not reach the responder.
    if (in == nullptr)
        return;
    const std::size_t bytes = ByteCount(bits);
    // Zeroed first, so a pushed capture shorter than the area leaves its tail zero; a longer one
    // is cut to the area size, and an empty one uses up its turn and leaves all zeros.
    std::memset(in, 0, bytes);
    if (!s.captures.empty()) {
        const std::vector<std::uint8_t> capture = std::move(s.captures.front());
        s.captures.pop_front();
        if (!capture.empty())
            std::memcpy(in, capture.data(), std::min(bytes, capture.size()));
    } else if (s.scanResponder != nullptr) {
        s.scanResponder(reg, bits, out, in, s.scanContext);
    }
}

bool IsScanIo(const std::string& name) {
    return name == "scan_io" || name == "Jtag_ScanIO";
}
bool IsScanOut(const std::string& name) {
    return name == "scan_out" || name == "Jtag_ScanOut";
}
bool IsScanIn(const std::string& name) {
    return name == "scan_in" || name == "Jtag_ScanIn";
}

// The entries whose behaviour the tests rely on; every other entry answers from the script.
std::uint64_t Behave(State& s, LoggedCall& call, const std::vector<fake::Arg>& args) {
    const std::string& name = call.name;
    // The three arguments are TMS, TDI and clock count; the result comes at once.
    if (name == "data_exchange16") {
        const QueuedExchange e{static_cast<std::uint16_t>(args[0].value),
                               static_cast<std::uint16_t>(args[1].value),
                               static_cast<std::uint8_t>(args[2].value)};
        return NextExchangeResult(s, e);
    }
    if (name == "queue_data_exchange16") {
        // The first exchange queued after a processing drops the old results, so handles start
        // again at 0 and earlier handles then read 0.
        if (s.queue.empty())
            s.processed.clear();
        // The call is still logged; the caller sees -1 converted to an all-ones 64-bit value.
        if (s.queue.size() >= kQueueCapacity)
            return static_cast<std::uint64_t>(-1);
        s.queue.push_back({static_cast<std::uint16_t>(args[0].value),
                           static_cast<std::uint16_t>(args[1].value),
                           static_cast<std::uint8_t>(args[2].value)});
        // The returned handle is the exchange's position in this batch: the first queued gets 0,
        // the third gets 2.
        return s.queue.size() - 1;
    }
    if (name == "process_all_queued_exchanges") {
        // Results are drawn in queue order, so pushed results line up with queued exchanges one to
        // one.
        s.processed.clear();
        for (const QueuedExchange& e : s.queue)
            s.processed.push_back(NextExchangeResult(s, e));
        s.queue.clear();
        return 0;
    }
    if (name == "get_exchange16_result") {
        // Read as signed, so a negative handle answers 0 just like one past the processed count.
        const auto handle = static_cast<std::int32_t>(args[0].value);
        if (handle < 0 || static_cast<std::size_t>(handle) >= s.processed.size())
            return 0;
        return s.processed[static_cast<std::size_t>(handle)];
    }
    if (name == "check_number_of_queued_exchanges")
        return s.queue.size();
    if (IsScanIo(name) || IsScanOut(name)) {
        // For both scan kinds argument 1 is the bit count and argument 2 the outgoing data; the
        // logged bytes cover (bits + 7) / 8 of them.
        const auto* out = static_cast<const std::uint8_t*>(args[2].pointer);
        if (out != nullptr)
            call.bytes.assign(out, out + ByteCount(args[1].value));
        if (IsScanIo(name)) {
            // Only the scan_io forms carry a capture area, as argument 3; the responder receives
            // the outgoing bytes as well.
            auto* in = static_cast<std::uint8_t*>(const_cast<void*>(args[3].pointer));
            Capture(s, static_cast<std::uint8_t>(args[0].value),
                    static_cast<std::uint16_t>(args[1].value), out, in);
        }
        return 0;
    }
    if (IsScanIn(name)) {
        // scan_in has no outgoing data, so its capture area is argument 2 and the responder gets a
        // null `out`.
        auto* in = static_cast<std::uint8_t*>(const_cast<void*>(args[2].pointer));
        Capture(s, static_cast<std::uint8_t>(args[0].value),
                static_cast<std::uint16_t>(args[1].value), nullptr, in);
        return 0;
    }
    return ScriptedReturn(s, name);
}

} // namespace

namespace fake {

// The mutex stays held while Behave runs, responders included, so a responder must not call any
// export of this library: std::mutex is not recursive.
std::uint64_t Record(const char* name, std::initializer_list<Arg> args) {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    LoggedCall call{name, {}, {}};
    for (const Arg& arg : args)
        call.args.push_back(arg.value);
    // Behave runs before the call is appended, so the scan bytes it assigns end up in the logged
    // call.
    const std::uint64_t result = Behave(s, call, std::vector<Arg>(args));
    s.log.push_back(std::move(call));
    return result;
}

} // namespace fake

// ---- control interface, reached by the tests through dlsym ----

FAKE_API void fake_reset() {
    // Returns the fake to its loaded state: log, every script, both responders and the exchange
    // queue with its results.
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    s.log.clear();
    s.exchangeResults.clear();
    s.exchangeResponder = nullptr;
    s.exchangeContext = nullptr;
    s.captures.clear();
    s.scanResponder = nullptr;
    s.scanContext = nullptr;
    s.pushedReturns.clear();
    s.fixedReturns.clear();
    s.queue.clear();
    s.processed.clear();
}

// Only the log goes; scripts, responders and any queued exchanges stay, so a test can clear the
// log and keep its setup.
FAKE_API void fake_clear_log() {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    s.log.clear();
}

FAKE_API int fake_call_count() {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    return static_cast<int>(s.log.size());
}

// Copies call `index` out: its name (terminated, cut to nameSize), its arguments (at most
// maxArgs) and its logged bytes (at most maxBytes). Returns false for an index out of range.
FAKE_API bool fake_get_call(int index, char* name, int nameSize, std::uint64_t* args, int maxArgs,
                            int* argCount, std::uint8_t* bytes, int maxBytes, int* byteCount) {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    // Nothing is written for an index out of range or a name buffer of no size.
    if (index < 0 || static_cast<std::size_t>(index) >= s.log.size() || nameSize <= 0)
        return false;
    const LoggedCall& call = s.log[static_cast<std::size_t>(index)];
    // snprintf always terminates and cuts a long name to nameSize - 1 characters.
    std::snprintf(name, static_cast<std::size_t>(nameSize), "%s", call.name.c_str());
    *argCount = static_cast<int>(call.args.size());
    for (int i = 0; i < *argCount && i < maxArgs; ++i)
        args[i] = call.args[static_cast<std::size_t>(i)];
    *byteCount = static_cast<int>(call.bytes.size());
    for (int i = 0; i < *byteCount && i < maxBytes; ++i)
        bytes[i] = call.bytes[static_cast<std::size_t>(i)];
    return true;
}

FAKE_API void fake_push_exchange_result(std::uint16_t value) {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    s.exchangeResults.push_back(value);
}

FAKE_API void fake_set_exchange_responder(ExchangeResponder responder, void* context) {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    s.exchangeResponder = responder;
    s.exchangeContext = context;
}

FAKE_API void fake_push_capture(const std::uint8_t* bytes, int count) {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    // The bytes are copied, so the caller's buffer need not outlive the call.
    s.captures.emplace_back(bytes, bytes + count);
}

FAKE_API void fake_set_scan_responder(ScanResponder responder, void* context) {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    s.scanResponder = responder;
    s.scanContext = context;
}

FAKE_API void fake_push_return(const char* name, std::uint64_t value) {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    // operator[] creates the name's queue on first push; pushed values are used before any fixed
    // value set for the same name.
    s.pushedReturns[name].push_back(value);
}

FAKE_API void fake_set_return(const char* name, std::uint64_t value) {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    // A fixed value is kept across calls and replaces an earlier one for the same name.
    s.fixedReturns[name] = value;
}
