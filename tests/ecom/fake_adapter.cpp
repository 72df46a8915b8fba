// A small adapter library for the driver's adapter tests: an in-memory loopback (every message
// sent on a connection comes back on it) with switches to fail the next call, set the device
// state, hand out a loader table and deliver a message on every other receive. Built several times,
// each leaving out one function: FAKE_NO_SEND_V2, FAKE_NO_GET_ERROR, FAKE_NO_GET_STATE.
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include <kestrel2/dtc_io.h>

namespace {

struct Message {
    uint32_t port;
    std::vector<uint8_t> bytes;
};

struct Connection {
    std::string service;
    std::deque<Message> inbox;
};

std::map<DTC_IO_Handle, Connection> connections;
DTC_IO_Handle nextHandle = 1;
int32_t failNext = 0;
int32_t deviceState = DTC_IO_STATE_READY;
std::string lastError = "no error";
int closes = 0;
// Drip: every other receive delivers a 4-byte message, whatever was sent; the others find none.
bool drip = false;
int receives = 0;
loader_ops table = {LOADER_OPS_MAGIC, 0,       nullptr, nullptr, nullptr,
                    nullptr,          nullptr, nullptr, nullptr};

// Answers the failure set by fake_fail_next once, or 0.
int32_t takeFailure() {
    const int32_t result = failNext;
    failNext = 0;
    if (result != 0) lastError = "fake failure " + std::to_string(result);
    return result;
}

}  // namespace

extern "C" {

DTC_IO_API void fake_fail_next(int32_t code) { failNext = code; }
DTC_IO_API void fake_set_state(int32_t state) { deviceState = state; }
DTC_IO_API int fake_closes() { return closes; }
DTC_IO_API void fake_set_drip(int on) { drip = on != 0; }
DTC_IO_API int fake_receives() { return receives; }
DTC_IO_API const loader_ops* fake_loader_table() { return &table; }

DTC_IO_API const char* DTC_Get_Version(void) { return "fake 1.0"; }
DTC_IO_API int32_t DTC_Get_Status(void) { return 0; }

DTC_IO_API int32_t DTC_IO_Open(const char*, const char* service, DTC_IO_Handle* handle) {
    if (const int32_t failure = takeFailure()) return failure;
    *handle = nextHandle++;
    connections[*handle].service = service ? service : "";
    return 0;
}

DTC_IO_API int32_t DTC_IO_Create(const char* a, const char* b, DTC_IO_Handle* handle) {
    (void)a;
    return DTC_IO_Open(nullptr, b, handle);
}

DTC_IO_API int32_t DTC_IO_Close(DTC_IO_Handle handle) {
    ++closes;
    connections.erase(handle);
    return 0;
}

DTC_IO_API int32_t DTC_IO_Send(DTC_IO_Handle handle, uint32_t, uint32_t port, const void* data,
                               uint32_t length) {
    if (const int32_t failure = takeFailure()) return failure;
    const auto* bytes = static_cast<const uint8_t*>(data);
    connections[handle].inbox.push_back({port, std::vector<uint8_t>(bytes, bytes + length)});
    return 0;
}

#ifndef FAKE_NO_SEND_V2
DTC_IO_API int32_t DTC_IO_Send_V2(DTC_IO_Handle handle, uint32_t peer, uint32_t port,
                                  const void* data, uint32_t length, uint32_t* sent) {
    const int32_t result = DTC_IO_Send(handle, peer, port, data, length);
    if (sent) *sent = result == 0 ? length - 1 : 0;  // tells V2 apart from the plain send
    return result;
}
#endif

DTC_IO_API int32_t DTC_IO_Receive_Ready(DTC_IO_Handle handle, int32_t) {
    return connections[handle].inbox.empty() ? DTC_IO_NO_MESSAGE : 0;
}

DTC_IO_API int32_t DTC_IO_Receive(DTC_IO_Handle handle, uint32_t* sender, uint32_t* port,
                                  void* buffer, uint32_t capacity, uint32_t* length, int32_t) {
    if (const int32_t failure = takeFailure()) return failure;
    if (drip) {
        if (++receives % 2 == 0) return DTC_IO_NO_MESSAGE;
        if (capacity < 4) return -1;
        std::memset(buffer, 0xD1, 4);
        *sender = 0x77;
        *port = 0;
        *length = 4;
        return 0;
    }
    auto& inbox = connections[handle].inbox;
    if (inbox.empty()) return DTC_IO_NO_MESSAGE;
    Message message = inbox.front();
    inbox.pop_front();
    if (message.bytes.size() > capacity) return -1;
    std::memcpy(buffer, message.bytes.data(), message.bytes.size());
    *sender = 0x77;
    *port = message.port;
    *length = static_cast<uint32_t>(message.bytes.size());
    return 0;
}

DTC_IO_API int32_t DTC_IO_Local_Id(DTC_IO_Handle handle, uint32_t* id) {
    if (const int32_t failure = takeFailure()) return failure;
    *id = 0x100 + handle;
    return 0;
}

#ifndef FAKE_NO_GET_STATE
DTC_IO_API int32_t DTC_IO_Get_State(DTC_IO_Handle handle, void** info) {
    const bool firmware = connections[handle].service == "dtc_io";
    if (info) *info = (deviceState == DTC_IO_STATE_WAIT_FIRMWARE && firmware) ? &table : nullptr;
    return deviceState;
}
#endif

#ifndef FAKE_NO_GET_ERROR
DTC_IO_API const char* DTC_Get_Error(void) { return lastError.c_str(); }
#endif

}  // extern "C"
