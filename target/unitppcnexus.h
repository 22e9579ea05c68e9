// Binder of the P&E cable library unitppcnexus: all 61 entry points by name, or none.
// (The full list of pointers is declared by the binder; these are the ones the rest of
// the program calls.)
#pragma once

#include <cstdint>

#include "platform/dynlib.h"

using OPENPORT_TYPE = std::uint8_t (*)(unsigned portType, std::uint16_t portNumber);
using CLOSEPORT_TYPE = void (*)();
using DATAEXCHANGE16_TYPE = std::uint16_t (*)(std::uint16_t tms, std::uint16_t tdi,
                                               std::uint8_t count);
using QUEUEDATAEXCHANGE16_TYPE = std::int32_t (*)(std::uint16_t tms, std::uint16_t tdi,
                                                   std::uint8_t count);
using PROCESSALLQUEUEDEXCHANGES_TYPE = void (*)();
using GETEXCHANGE16RESULT_TYPE = std::uint16_t (*)(std::int32_t handle);
using CHECKNUMBEROFQUEUEDEXCHANGES_TYPE = std::int32_t (*)();
using SETPINVALUES_TYPE = void (*)(std::uint8_t reset, std::uint8_t second);
using READREADYPIN_TYPE = std::uint8_t (*)();

extern platform::HMODULE hPeDLL;
extern std::uint8_t bPeDLLLoaded;

extern OPENPORT_TYPE ptOpenPort;
extern CLOSEPORT_TYPE ptClosePort;
extern DATAEXCHANGE16_TYPE ptDataExchange16;
extern QUEUEDATAEXCHANGE16_TYPE ptQueueDataExchange16;
extern PROCESSALLQUEUEDEXCHANGES_TYPE ptProcessAllQueuedExchanges;
extern GETEXCHANGE16RESULT_TYPE ptGetExchange16Result;
extern CHECKNUMBEROFQUEUEDEXCHANGES_TYPE ptCheckNumberOfQueuedExchanges;
extern SETPINVALUES_TYPE ptSetPinValues;
extern READREADYPIN_TYPE ptReadReadyPin;

bool load_unitppcnexus();
bool unload_unitppcnexus();
