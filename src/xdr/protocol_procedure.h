// How a remote procedure is declared once for both ends: its number, its name, whether a reply
// comes back, and the argument and result records (each with a static `codec`). The host's
// stubs and handlers and the simulator's handlers are written against these declarations.
#pragma once

#include <cstdint>

#include <kestrel2/xdr.h>

// Declares the procedure `Type` of a service; a one-way procedure is answered by nothing.
#define K2_PROCEDURE(Type, Number, Name, ArgumentRecord, ResultRecord, OneWay) \
    struct Type {                                                              \
        static constexpr uint8_t number = Number;                              \
        static constexpr const char* name = Name;                              \
        static constexpr bool oneWay = OneWay;                                 \
        using Arguments = ArgumentRecord;                                      \
        using Result = ResultRecord;                                           \
    };

namespace ZK_CORE::DTC {

// The argument record of a procedure without arguments, and the result record of a one-way one.
struct NoRecord {
    static int32_t codec(xdr_stream*, void*) { return 1; }
};

}  // namespace ZK_CORE::DTC
