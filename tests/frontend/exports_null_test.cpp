// Every exported function of the driver, loaded with the platform's loader, called with null
// pointers and zero values: each answers its failure (or, where zero is a valid value, its plain
// answer) and none crashes. The table must name every function of the export list.
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kestrel2/emu.h>
#include <kestrel2/qlnk.h>
#include <kestrel2/rpc.h>
#include <kestrel2/xdr.h>

#include "platform/environment.h"
#include "platform/platform.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace p = ZK_CORE::platform;

namespace {

// A valid encode stream made by the library's own xdrmem_create, for the rows whose stream is
// fine but whose value pointer is null.
struct Context {
    void* library;
    xdr_stream stream;
    uint8_t buffer[64];
};

using Call = std::function<long long(void* function, Context& context)>;

struct NullRow {
    const char* name;  // the exported function
    const char* form;  // the arguments, for the failure message
    Call call;
    long long expected;
};

#define ANSWER(fn, ...)                                                                 \
    [](void* f, Context& c) -> long long {                                              \
        (void)c;                                                                        \
        return static_cast<long long>(reinterpret_cast<decltype(&fn)>(f)(__VA_ARGS__)); \
    }
#define NOTHING(fn, ...)                                 \
    [](void* f, Context& c) -> long long {               \
        (void)c;                                         \
        reinterpret_cast<decltype(&fn)>(f)(__VA_ARGS__); \
        return 0;                                        \
    }
#define SERVICE_ID(fn, ...)                                                \
    [](void* f, Context& c) -> long long {                                 \
        (void)c;                                                           \
        return reinterpret_cast<decltype(&fn)>(f)(__VA_ARGS__).service_id; \
    }
#define POINTER(fn, ...)                                                   \
    [](void* f, Context& c) -> long long {                                 \
        (void)c;                                                           \
        return reinterpret_cast<decltype(&fn)>(f)(__VA_ARGS__) != nullptr; \
    }
// A codec of the form (stream, value): once with no stream, once with no value.
#define CODEC(fn)                                                            \
    NullRow{#fn, "(NULL, NULL)", ANSWER(fn, nullptr, nullptr), 0}, NullRow { \
#fn, "(stream, NULL)", ANSWER(fn, &c.stream, nullptr), 0             \
    }

const std::vector<NullRow>& rows() {
    static const std::vector<NullRow> table = {
        // Zero is a valid emulator number: no DTC answers at the test's address.
        {"EMU_connect", "(0)", SERVICE_ID(EMU_connect, 0), 0xFFFF},
        {"EMU_connect_named", "(NULL, NULL)", SERVICE_ID(EMU_connect_named, nullptr, nullptr),
         0xFFFF},
        {"EMU_disconnect", "(NULL)", ANSWER(EMU_disconnect, nullptr), 0},
        {"EMU_load_interface", "(NULL, NULL, NULL)",
         SERVICE_ID(EMU_load_interface, nullptr, nullptr, nullptr), 0xFFFF},
        {"EMU_local_interface", "(NULL, NULL)", SERVICE_ID(EMU_local_interface, nullptr, nullptr),
         0xFFFF},
        {"EMU_getQLNKid", "(NULL)", ANSWER(EMU_getQLNKid, nullptr), -1},
        {"qlnk_enable_control", "(0)", ANSWER(qlnk_enable_control, 0), 0},
        {"qlnk_send_data", "(NULL, 0, 0, 0, 0, 0, NULL)",
         ANSWER(qlnk_send_data, nullptr, 0, 0, 0, 0, 0, nullptr), 0},
        {"qlnk_reset", "(NULL, 0)", NOTHING(qlnk_reset, nullptr, 0), 0},
        {"qlnk_flow_control", "(NULL, 0, 0)", ANSWER(qlnk_flow_control, nullptr, 0, 0), 0},
        {"clnt_create", "(NULL, NULL)", POINTER(clnt_create, nullptr, nullptr), 0},
        {"clnt_call", "(NULL, 0, NULL, NULL, NULL, NULL, 0)",
         ANSWER(clnt_call, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0), 7},
        {"clnt_destroy", "(NULL)", NOTHING(clnt_destroy, nullptr), 0},
        {"clnt_freeresult", "(NULL, NULL)", ANSWER(clnt_freeresult, nullptr, nullptr), 0},
        {"clnt_perror", "(NULL, NULL)", NOTHING(clnt_perror, nullptr, nullptr), 0},
        {"call_indirect_xdr_func", "(NULL, NULL, NULL)",
         ANSWER(call_indirect_xdr_func, nullptr, nullptr, nullptr), 0},
        {"call_indirect_xdr_func", "(NULL, stream, NULL)",
         ANSWER(call_indirect_xdr_func, nullptr, &c.stream, nullptr), 0},
        CODEC(xdr_HandleECom),
        {"svc_register", "(NULL, 1)", ANSWER(svc_register, nullptr, 1), 0},
        {"svc_register", "(NULL, 0)", ANSWER(svc_register, nullptr, 0), 1},
        {"svc_register", "({NULL methods}, 1)",
         [](void* f, Context&) -> long long {
             const svc_record record{nullptr, "k2_no_methods", 0};
             return reinterpret_cast<decltype(&svc_register)>(f)(&record, 1);
         },
         0},
        {"xdrmem_create", "(NULL, NULL, 0, 0)", NOTHING(xdrmem_create, nullptr, nullptr, 0, 0), 0},
        CODEC(xdrmem_getlong),
        CODEC(xdrmem_putlong),
        {"xdrmem_getbytes", "(NULL, NULL, 0)", ANSWER(xdrmem_getbytes, nullptr, nullptr, 0), 0},
        {"xdrmem_getbytes", "(stream, NULL, 4)", ANSWER(xdrmem_getbytes, &c.stream, nullptr, 4), 0},
        {"xdrmem_putbytes", "(NULL, NULL, 0)", ANSWER(xdrmem_putbytes, nullptr, nullptr, 0), 0},
        {"xdrmem_putbytes", "(stream, NULL, 4)", ANSWER(xdrmem_putbytes, &c.stream, nullptr, 4), 0},
        {"xdrmem_getpos", "(NULL)", ANSWER(xdrmem_getpos, nullptr), 0},
        {"xdrmem_setpos", "(NULL, 0)", ANSWER(xdrmem_setpos, nullptr, 0), 0},
        {"xdrmem_inline", "(NULL, 0)", POINTER(xdrmem_inline, nullptr, 0), 0},
        {"xdrmem_destroy", "(NULL)", NOTHING(xdrmem_destroy, nullptr), 0},
        {"xdr_void", "(NULL, NULL)", ANSWER(xdr_void, nullptr, nullptr), 1},
        CODEC(xdr_int),
        CODEC(xdr_u_int),
        CODEC(xdr_long),
        CODEC(xdr_u_long),
        CODEC(xdr_uint32_t),
        CODEC(xdr_enum),
        CODEC(xdr_short),
        CODEC(xdr_u_short),
        CODEC(xdr_char),
        CODEC(xdr_u_char),
        CODEC(xdr_bool),
        CODEC(xdr_float),
        CODEC(xdr_double),
        CODEC(xdr_netobj),
        CODEC(xdr_wrapstring),
        {"xdr_opaque", "(NULL, NULL, 0)", ANSWER(xdr_opaque, nullptr, nullptr, 0), 0},
        {"xdr_opaque", "(stream, NULL, 4)", ANSWER(xdr_opaque, &c.stream, nullptr, 4), 0},
        {"xdr_bytes", "(NULL, NULL, NULL, 0)", ANSWER(xdr_bytes, nullptr, nullptr, nullptr, 0), 0},
        {"xdr_bytes", "(stream, NULL, NULL, 0)", ANSWER(xdr_bytes, &c.stream, nullptr, nullptr, 0),
         0},
        {"xdr_string", "(NULL, NULL, 0)", ANSWER(xdr_string, nullptr, nullptr, 0), 0},
        {"xdr_string", "(stream, NULL, 0)", ANSWER(xdr_string, &c.stream, nullptr, 0), 0},
        {"xdr_array", "(NULL, NULL, NULL, 0, 0, NULL)",
         ANSWER(xdr_array, nullptr, nullptr, nullptr, 0, 0, nullptr), 0},
        {"xdr_array", "(stream, NULL, NULL, 0, 0, NULL)",
         ANSWER(xdr_array, &c.stream, nullptr, nullptr, 0, 0, nullptr), 0},
        {"xdr_array_same", "(NULL, NULL, NULL, 0, 0, NULL)",
         ANSWER(xdr_array_same, nullptr, nullptr, nullptr, 0, 0, nullptr), 0},
        {"xdr_array_same", "(stream, NULL, NULL, 0, 0, NULL)",
         ANSWER(xdr_array_same, &c.stream, nullptr, nullptr, 0, 0, nullptr), 0},
        {"xdr_vector", "(NULL, NULL, 0, 0, NULL)",
         ANSWER(xdr_vector, nullptr, nullptr, 0, 0, nullptr), 0},
        {"xdr_vector", "(stream, NULL, 1, 4, NULL)",
         ANSWER(xdr_vector, &c.stream, nullptr, 1, 4, nullptr), 0},
        {"xdr_reference", "(NULL, NULL, 0, NULL)",
         ANSWER(xdr_reference, nullptr, nullptr, 0, nullptr), 0},
        {"xdr_reference", "(stream, NULL, 0, NULL)",
         ANSWER(xdr_reference, &c.stream, nullptr, 0, nullptr), 0},
        {"xdr_pointer", "(NULL, NULL, 0, NULL)", ANSWER(xdr_pointer, nullptr, nullptr, 0, nullptr),
         0},
        {"xdr_pointer", "(stream, NULL, 0, NULL)",
         ANSWER(xdr_pointer, &c.stream, nullptr, 0, nullptr), 0},
        {"xdr_union", "(NULL, NULL, NULL, NULL, NULL)",
         ANSWER(xdr_union, nullptr, nullptr, nullptr, nullptr, nullptr), 0},
        {"xdr_union", "(stream, NULL, NULL, NULL, NULL)",
         ANSWER(xdr_union, &c.stream, nullptr, nullptr, nullptr, nullptr), 0},
    };
    return table;
}

// The plain names of the export list; `patterns` receives its wildcard entries.
std::set<std::string> exportList(std::vector<std::regex>& patterns) {
    std::ifstream in(EXPORT_MAP_PATH);
    std::set<std::string> names;
    std::string word;
    bool global = false;
    while (in >> word) {
        if (word == "global:") global = true;
        if (word == "local:") global = false;
        if (!global || word == "global:") continue;
        if (word.back() == ';') word.pop_back();
        if (word.back() == '*') {
            patterns.emplace_back(word.substr(0, word.size() - 1) + ".*");
        } else {
            names.insert(word);
        }
    }
    return names;
}

}  // namespace

TEST(Exports, EveryExportAnswersItsFailureToNullAndZeroArguments) {
    ZK_CORE::platform::unsetEnvironment(
        "TMPDIR");  // an earlier case may have left it naming a removed folder
    k2test::TempDir temp;
    ZK_CORE::platform::setEnvironment("TMPDIR", temp.path());
    // Nothing listens on the reserved port 1: EMU_connect(0) finds no DTC at once.
    ZK_CORE::platform::setEnvironment("KESTREL_DTC_ADDRESS", "127.0.0.1:1");
    ZK_CORE::platform::setEnvironment("KESTREL_DTC_WAIT_MS", "2000");
    std::string error;
    int number = 0;
    const std::string driver = k2test::outputPath(std::string("kestrel2_ecom") + p::kLibrarySuffix);
    Context context{};
    context.library = p::loadLibrary(driver.c_str(), error, number);
    ASSERT_NE(context.library, nullptr) << error;
    using create_fn = decltype(&xdrmem_create);
    auto create =
        reinterpret_cast<create_fn>(p::findSymbol(context.library, "xdrmem_create", error));
    ASSERT_NE(create, nullptr) << error;

    std::set<std::string> covered;
    for (const NullRow& row : rows()) {
        void* function = p::findSymbol(context.library, row.name, error);
        ASSERT_NE(function, nullptr) << row.name << ": " << error;
        create(&context.stream, context.buffer, sizeof context.buffer, XDR_ENCODE);
        EXPECT_EQ(row.call(function, context), row.expected) << row.name << row.form;
        covered.insert(row.name);
    }

    std::vector<std::regex> patterns;
    for (const std::string& name : exportList(patterns))
        EXPECT_EQ(covered.count(name), 1u) << name << " has no row";
    ASSERT_FALSE(patterns.empty());
    for (const std::regex& pattern : patterns) {
        bool any = false;
        for (const std::string& name : covered) any = any || std::regex_match(name, pattern);
        EXPECT_TRUE(any) << "no row for a function of a pattern of the export list";
    }
    // The library stays loaded: EMU_connect set up the service registry, whose entries are never
    // released.
}
