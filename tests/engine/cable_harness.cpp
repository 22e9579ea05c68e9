/*
 * Connects the scripted target to the engine's real cable layer. Select records the cable, sets
 * its flags, builds a fresh TapTracker over the target and installs a responder on that cable's
 * fake library. On the Macraigor cable each scan call is answered whole: the target's register is
 * captured into the returned bytes, then updated with the bytes shifted out. On the P&E cables
 * each TMS/TDI exchange is stepped through the tracker. ClearLog, Calls and Trace act on the fake
 * chosen by the last Select, and Trace decodes its log with that cable's decoder.
 */
#include "tests/engine/cable_harness.h"

#include "target/cable.h"
#include "target/jtagio.h"
#include "target/unitppcnexus.h"

#include <algorithm>
#include <cstring>

namespace enginetest {

namespace {

fakes::FakeLibrary& PeLibrary() {
    static fakes::FakeLibrary library(fakes::kPeLibrary);
    // Function-local statics make the library load run only on first use, once per process; the
    // load result is kept only to force that run.
    static const bool bound = [] {
        load_unitppcnexus();
        return bPeDLLLoaded != 0;
    }();
    static_cast<void>(bound);
    return library;
}

fakes::FakeLibrary& WigglerLibrary() {
    static fakes::FakeLibrary library(fakes::kWigglerLibrary);
    static const bool opened = [] {
        jtagio_open(1, 1);
        return true;
    }();
    static_cast<void>(opened);
    return library;
}

} // namespace

void CableHarness::Select(Cable cable, ScriptedTarget& target) {
    m_cable = cable;
    SelectCable(cable);

    // Each Select replaces the tracker, so the TAP state starts over with the new target.
    m_tap = std::make_unique<TapTracker>(target);
    fakes::FakeLibrary& library = Library();
    library.Reset();
    if (cable == Cable::Macraigor) {
        // `target` is captured by reference and must outlive every scan answered after this
        // Select.
        library.SetScanResponder([&target](std::uint8_t reg, std::uint16_t bits,
                                           const std::uint8_t* out, std::uint8_t* in) {
            if (bits == 0) {
                return;
            }
            const bool instruction = reg == 0;
            const Bits capture = target.Capture(instruction);
            // Worked example: bits = 10 gives bytes = 2 and one 32-bit word for `shifted`; byte i
            // comes from word i / 4 at bit 8 * (i % 4).
            const std::size_t bytes = (bits + 7u) / 8u;
            Bits shifted((bits + 31u) / 32u, 0);
            for (std::size_t i = 0; i < bytes; ++i) {
                const std::size_t word = i / 4;
                const unsigned shift = 8u * static_cast<unsigned>(i % 4);
                const std::uint32_t captured = word < capture.size() ? capture[word] >> shift : 0;
                const unsigned used = bits - 8u * static_cast<unsigned>(i);
                std::uint8_t value = static_cast<std::uint8_t>(captured);
                // Only the last byte can be partial: with bits = 10, byte 1 has used = 2 and is
                // masked with 0x3.
                if (used < 8) {
                    value = static_cast<std::uint8_t>(captured & ((1u << used) - 1));
                }
                in[i] = value;
                if (out != nullptr) {
                    shifted[word] |= static_cast<std::uint32_t>(out[i]) << shift;
                }
            }
            target.Update(instruction, bits, shifted);
        });
    } else {
        // The raw pointer stays valid until the next Select replaces m_tap.
        TapTracker* tap = m_tap.get();
        library.SetExchangeResponder(
            [tap](std::uint16_t tms, std::uint16_t tdi, std::uint8_t count) {
                return Exchange(*tap, tms, tdi, count);
            });
    }
}

fakes::FakeLibrary& CableHarness::Library() const {
    // Every cable other than Macraigor, Cable::None included, reads the P&E fake's log.
    return m_cable == Cable::Macraigor ? WigglerLibrary() : PeLibrary();
}

void CableHarness::ClearLog() {
    Library().ClearLog();
}

std::vector<fakes::Call> CableHarness::Calls() const {
    return Library().Calls();
}

std::vector<std::string> CableHarness::Trace() const {
    const std::vector<fakes::Call> calls = Calls();
    return m_cable == Cable::Macraigor ? DecodeMacraigorLog(calls) : DecodePeLog(calls);
}

std::vector<std::string> WithoutFlushes(std::vector<std::string> trace) {
    trace.erase(std::remove(trace.begin(), trace.end(), kFlush), trace.end());
    return trace;
}

} // namespace enginetest
