// Test-side access to the recording fake cable libraries.
//
// The fakes are shared libraries with the real names (libunitppcnexus.so, libjtag_wig.so,
// libjtag_usb.so, libjtag_pci.so; also liblisa.so and libwiggler_alt.so with the first name
// set), built into <build>/lib-fakes/. A test binary gets them by name through the real
// dynamic loader: register it with
//     flasher_add_test(<name> <label> <sources>
//                      ENVIRONMENT LD_LIBRARY_PATH=${PROJECT_BINARY_DIR}/lib-fakes)
// and link `flasher_fake_control` (which also builds the fakes). Variants for failure cases,
// each in a folder of its own: use it as LD_LIBRARY_PATH of a separate test binary, and give
// that binary's tests names of their own (ctest keys test properties by test name):
//     <build>/lib-fakes-missing61/libunitppcnexus.so   lacks set_bdm_lightning_speed (61st)
//     <build>/lib-fakes-missing44/libunitppcnexus.so   lacks data_exchange16 (44th)
//     <build>/lib-fakes-wig-missing/libjtag_wig.so     lacks state_jump (3rd of the first set)
//
// Every exported entry point records its call: the export name, every argument as an
// unsigned 64-bit number (pointers as 0) and, for scan_io/scan_out (Jtag_ScanIO/Jtag_ScanOut),
// the outgoing bytes ((bits + 7) / 8 of them) in `bytes`. Results:
//   - P&E exchanges: each exchange takes the next value pushed with PushExchangeResult at the
//     moment it is performed (data_exchange16 at once; a queued one when
//     process_all_queued_exchanges runs), else the exchange responder's answer, else 0. Values
//     are what the library returns: a chunk of n clocks has its sampled bits in the top n bits.
//     queue_data_exchange16 returns positions from 0 after each processing (-1 when 10,000
//     are queued); get_exchange16_result(h) returns the processed result of entry h, else 0;
//     check_number_of_queued_exchanges returns the queued count.
//   - Macraigor scans: scan_io/Jtag_ScanIO and scan_in/Jtag_ScanIn fill their capture area
//     ((bits + 7) / 8 bytes, zeroed first) from the next PushCapture bytes, else from the scan
//     responder, else leave zeros.
//   - Every other entry returns the next PushReturn value for its name, else the SetReturn
//     value, else 0.
//
//     fakes::FakeLibrary pe(fakes::kPeLibrary);   // after load_unitppcnexus() (or before: then
//     pe.Reset();                                 // the fake is loaded here and the binder
//     pe.PushExchangeResult(0x5A00);              // gets the same copy)
//     ... run the code under test ...
//     EXPECT_EQ(pe.Exchanges(), (std::vector<fakes::Exchange>{{0x06, 0, 5}, ...}));
//
// The FakeLibrary object must outlive any responder it installed; its destructor removes them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <dlfcn.h>
#include <functional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fakes {

inline constexpr const char* kPeLibrary = "libunitppcnexus.so";
inline constexpr const char* kWigglerLibrary = "libjtag_wig.so";
inline constexpr const char* kUsbLibrary = "libjtag_usb.so";
inline constexpr const char* kPciLibrary = "libjtag_pci.so";

struct Call {
    std::string name;
    std::vector<std::uint64_t> args;
    std::vector<std::uint8_t> bytes;

    bool operator==(const Call&) const = default;
    std::string ToString() const {
        std::ostringstream text;
        text << name << "(";
        for (std::size_t i = 0; i < args.size(); ++i)
            text << (i ? "," : "") << "0x" << std::hex << args[i];
        text << ")";
        if (!bytes.empty()) {
            text << " bytes";
            for (std::uint8_t b : bytes)
                text << " " << std::hex << static_cast<unsigned>(b);
        }
        return text.str();
    }
};

inline std::ostream& operator<<(std::ostream& out, const Call& call) {
    return out << call.ToString();
}

// One P&E exchange as the back end passed it: TMS, TDI, clock count.
struct Exchange {
    std::uint16_t tms = 0;
    std::uint16_t tdi = 0;
    std::uint8_t count = 0;
    bool operator==(const Exchange&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Exchange& e) {
    return out << "{tms 0x" << std::hex << e.tms << ", tdi 0x" << e.tdi << ", " << std::dec
               << static_cast<int>(e.count) << " clocks}";
}

class FakeLibrary {
public:
    using ExchangeResponder =
        std::function<std::uint16_t(std::uint16_t tms, std::uint16_t tdi, std::uint8_t count)>;
    using ScanResponder = std::function<void(std::uint8_t reg, std::uint16_t bits,
                                             const std::uint8_t* out, std::uint8_t* in)>;

    // Finds the already loaded fake by file name, or loads it by name.
    explicit FakeLibrary(const char* fileName) {
        m_handle = dlopen(fileName, RTLD_NOW | RTLD_NOLOAD);
        if (m_handle == nullptr)
            m_handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
        if (m_handle == nullptr)
            throw std::runtime_error(std::string("fake library not found: ") + fileName);
        if (dlsym(m_handle, "fake_reset") == nullptr) {
            dlclose(m_handle);
            throw std::runtime_error(std::string("not a fake library: ") + fileName);
        }
    }
    FakeLibrary(const FakeLibrary&) = delete;
    FakeLibrary& operator=(const FakeLibrary&) = delete;
    ~FakeLibrary() {
        Fn<void (*)(ExchangeResponderC, void*)>("fake_set_exchange_responder")(nullptr, nullptr);
        Fn<void (*)(ScanResponderC, void*)>("fake_set_scan_responder")(nullptr, nullptr);
        dlclose(m_handle);
    }

    // Clears the log and every script.
    void Reset() { Fn<void (*)()>("fake_reset")(); }
    void ClearLog() { Fn<void (*)()>("fake_clear_log")(); }

    std::vector<Call> Calls() const {
        const int count = Fn<int (*)()>("fake_call_count")();
        std::vector<Call> calls;
        for (int i = 0; i < count; ++i)
            calls.push_back(CallAt(i));
        return calls;
    }
    // The calls of one entry point, in order.
    std::vector<Call> Calls(std::string_view name) const {
        std::vector<Call> calls;
        for (Call& call : Calls())
            if (call.name == name)
                calls.push_back(std::move(call));
        return calls;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const Call& call : Calls())
            names.push_back(call.name);
        return names;
    }
    // Every data_exchange16 and queue_data_exchange16, in call order.
    std::vector<Exchange> Exchanges() const {
        std::vector<Exchange> exchanges;
        for (const Call& call : Calls())
            if (call.name == "data_exchange16" || call.name == "queue_data_exchange16")
                exchanges.push_back({static_cast<std::uint16_t>(call.args[0]),
                                     static_cast<std::uint16_t>(call.args[1]),
                                     static_cast<std::uint8_t>(call.args[2])});
        return exchanges;
    }
    // Sum of the clock counts of Exchanges().
    int Clocks() const {
        int clocks = 0;
        for (const Exchange& e : Exchanges())
            clocks += e.count;
        return clocks;
    }

    void PushExchangeResult(std::uint16_t value) {
        Fn<void (*)(std::uint16_t)>("fake_push_exchange_result")(value);
    }
    void SetExchangeResponder(ExchangeResponder responder) {
        m_exchangeResponder = std::move(responder);
        Fn<void (*)(ExchangeResponderC, void*)>("fake_set_exchange_responder")(
            m_exchangeResponder ? &ExchangeTrampoline : nullptr, this);
    }
    void PushCapture(const std::vector<std::uint8_t>& bytes) {
        Fn<void (*)(const std::uint8_t*, int)>("fake_push_capture")(bytes.data(),
                                                                    static_cast<int>(bytes.size()));
    }
    void SetScanResponder(ScanResponder responder) {
        m_scanResponder = std::move(responder);
        Fn<void (*)(ScanResponderC, void*)>("fake_set_scan_responder")(
            m_scanResponder ? &ScanTrampoline : nullptr, this);
    }
    void PushReturn(const char* entry, std::uint64_t value) {
        Fn<void (*)(const char*, std::uint64_t)>("fake_push_return")(entry, value);
    }
    void SetReturn(const char* entry, std::uint64_t value) {
        Fn<void (*)(const char*, std::uint64_t)>("fake_set_return")(entry, value);
    }

    void* Handle() const { return m_handle; }
    // The address of an export of the fake (null when it has none).
    void* Symbol(const char* name) const { return dlsym(m_handle, name); }

private:
    using ExchangeResponderC = std::uint16_t (*)(std::uint16_t, std::uint16_t, std::uint8_t, void*);
    using ScanResponderC = void (*)(std::uint8_t, std::uint16_t, const std::uint8_t*, std::uint8_t*,
                                    void*);

    template <class F> F Fn(const char* name) const {
        void* symbol = dlsym(m_handle, name);
        if (symbol == nullptr)
            throw std::runtime_error(std::string("not a fake library: no ") + name);
        return reinterpret_cast<F>(symbol);
    }

    Call CallAt(int index) const {
        using GetCall =
            bool (*)(int, char*, int, std::uint64_t*, int, int*, std::uint8_t*, int, int*);
        char name[64] = {};
        std::uint64_t args[16] = {};
        std::uint8_t bytes[512] = {};
        int argCount = 0;
        int byteCount = 0;
        Fn<GetCall>("fake_get_call")(index, name, sizeof name, args, 16, &argCount, bytes,
                                     sizeof bytes, &byteCount);
        Call call{name, {}, {}};
        call.args.assign(args, args + std::min(argCount, 16));
        call.bytes.assign(bytes, bytes + std::min(byteCount, 512));
        return call;
    }

    static std::uint16_t ExchangeTrampoline(std::uint16_t tms, std::uint16_t tdi,
                                            std::uint8_t count, void* self) {
        return static_cast<FakeLibrary*>(self)->m_exchangeResponder(tms, tdi, count);
    }
    static void ScanTrampoline(std::uint8_t reg, std::uint16_t bits, const std::uint8_t* out,
                               std::uint8_t* in, void* self) {
        static_cast<FakeLibrary*>(self)->m_scanResponder(reg, bits, out, in);
    }

    void* m_handle = nullptr;
    ExchangeResponder m_exchangeResponder;
    ScanResponder m_scanResponder;
};

} // namespace fakes
