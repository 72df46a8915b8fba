/*
 * Turns a transport library's C functions into adapter and connection objects. loadLibrary() fills
 * one table of function pointers; until it succeeds the table is empty and calls answer as if the
 * library lacked the functions. Each connection keeps a pointer to that table, so the adapter must
 * outlive the connections it hands out. Opening or creating yields a library handle, which adopt()
 * wraps in a connection that the adapter owns until closeConnection() or its own destruction.
 * Connection calls that go through checked() also copy the library's error text when the result is
 * not 0.
 */
#include "ecom/io_adapter_proxy.h"

#include <algorithm>

#include "platform/platform.h"

namespace ZK_CORE::DTC {
namespace {

// Stands in for a missing DTC_Get_Error, so that checked() can call getError without a null test.
const char* missingGetError() { return "DTC_Get_Error() not found"; }

// Deduces the pointer type from the table field, so the field's declared type must match the
// exported function: the cast checks nothing. A missing name stores null.
template <typename F>
void lookUp(DynamicLibrary& library, const char* name, F& function) {
    function = reinterpret_cast<F>(library.getFunction(name));
}

}  // namespace

// For example, "abc:1" gives "abc_io" plus the suffix. Without a colon find() answers npos, and
// substr() then takes the whole name.
std::string adapterLibraryName(const std::string& connectionName) {
    return connectionName.substr(0, connectionName.find(':')) + "_io" + platform::kLibrarySuffix;
}

bool isPlainAdapterName(const std::string& fileName, std::string& error) {
    // A connection text may come from outside (a command line, a configuration): a path in it
    // would load, and so run, any library it names. Adapters are found by the library search.
    if (fileName.find_first_of("/\\") == std::string::npos) return true;
    error = "Load of " + fileName +
            " failed: the adapter is named by a plain file name, without a folder";
    return false;
}

// ---- IOAdapterProxy_Connection ----

IOAdapterProxy_Connection::~IOAdapterProxy_Connection() {
    // Calls into the library, which must therefore still be loaded at this point.
    if (functions_->close) functions_->close(handle_);
}

int32_t IOAdapterProxy_Connection::checked(int32_t result) {
    // setLastError() copies the text and turns a null one into "Unknown Error". A result of 0
    // leaves the previous error text in place, so the text means something only after a failure.
    if (result != 0) setLastError(functions_->getError());
    return result;
}

int32_t IOAdapterProxy_Connection::getLocalId(uint32_t* id) {
    if (!functions_->localId) {
        setLastError("Function DTC_IO_Local_Id() not found");
        return -1;
    }
    return checked(functions_->localId(handle_, id));
}

// The result is a device state and not an error code, so it bypasses checked(). An adapter without
// the function counts as ready (0), although the error text is still set.
int32_t IOAdapterProxy_Connection::getState(void** information) {
    if (!functions_->getState) {
        setLastError("Function DTC_IO_Get_State() not found");
        return 0;
    }
    return functions_->getState(handle_, information);
}

int32_t IOAdapterProxy_Connection::send(uint32_t peer, uint32_t port, const void* data,
                                        uint32_t length, uint32_t* sent) {
    // The V2 function is preferred because it reports the sent count itself.
    if (functions_->sendV2)
        return checked(functions_->sendV2(handle_, peer, port, data, length, sent));
    if (functions_->send) {
        const int32_t result = functions_->send(handle_, peer, port, data, length);
        // The older function reports no count, so the result decides: the full length on success,
        // 0 on failure.
        if (sent) *sent = result == 0 ? length : 0;
        return checked(result);
    }
    setLastError("Function DTC_IO_Send() not found");
    return -1;
}

int32_t IOAdapterProxy_Connection::receiveReady(int32_t argument) {
    if (!functions_->receiveReady) {
        setLastError("Function DTC_IO_Receive_Ready() not found");
        return -1;
    }
    return checked(functions_->receiveReady(handle_, argument));
}

int32_t IOAdapterProxy_Connection::receive(uint32_t* sender, uint32_t* port, void* buffer,
                                           uint32_t capacity, uint32_t* length, int32_t timeoutMs) {
    if (!functions_->receive) {
        setLastError("Function DTC_IO_Receive() not found");
        return -1;
    }
    return checked(functions_->receive(handle_, sender, port, buffer, capacity, length, timeoutMs));
}

// ---- IOAdapterProxy ----

IOAdapterProxy::~IOAdapterProxy() {
    // The connections go first, because each destructor calls the library's close function, whose
    // code is gone after the unload.
    connections_.clear();
    library_.unload();
}

bool IOAdapterProxy::loadLibrary(const char* fileName) {
    const std::string name = fileName ? fileName : "";
    if (library_.isLoaded()) {
        // One adapter serves one library for its life: the same name again is a success that keeps
        // the table and the open connections, another name is refused. After a failed load nothing
        // is loaded, so a new name may be tried.
        if (name == name_) return true;
        setLastError("Attempt to load different adapter library");
        return false;
    }
    name_ = name;
    if (!library_.load(name_.c_str())) {
        error_ = "Load of " + name_ + " failed";
        if (!library_.lastError().empty()) error_ += ": " + library_.lastError();
        return false;
    }
    // Missing exports do not fail the load. Their entries stay null, and the call that needs one
    // reports it.
    lookUp(library_, "DTC_Get_Version", functions_.getVersion);
    lookUp(library_, "DTC_Get_Status", functions_.getStatus);
    lookUp(library_, "DTC_IO_Create", functions_.create);
    lookUp(library_, "DTC_IO_Open", functions_.open);
    lookUp(library_, "DTC_IO_Close", functions_.close);
    lookUp(library_, "DTC_IO_Send", functions_.send);
    lookUp(library_, "DTC_IO_Send_V2", functions_.sendV2);
    lookUp(library_, "DTC_IO_Receive_Ready", functions_.receiveReady);
    lookUp(library_, "DTC_IO_Receive", functions_.receive);
    lookUp(library_, "DTC_IO_Local_Id", functions_.localId);
    lookUp(library_, "DTC_IO_Get_State", functions_.getState);
    lookUp(library_, "DTC_Get_Error", functions_.getError);
    if (!functions_.getError) functions_.getError = missingGetError;
    return true;
}

std::string IOAdapterProxy::getVersion() {
    if (!functions_.getVersion) {
        setLastError("Function DTC_Get_Version() not found");
        return "Unknown";
    }
    const char* version = functions_.getVersion();
    // std::string must not be built from a null pointer, so a null version becomes an empty text.
    return version ? version : "";
}

int32_t IOAdapterProxy::getStatus() {
    if (!functions_.getStatus) {
        setLastError("Function DTC_Get_Status() not found");
        return 3;
    }
    return functions_.getStatus();
}

IOAdapter_Connection* IOAdapterProxy::adopt(int32_t result, DTC_IO_Handle handle) {
    if (result != 0) {
        setLastError(functions_.getError ? functions_.getError() : nullptr);
        return nullptr;
    }
    // The caller gets a plain pointer and must not delete it. The object stays at its address when
    // the vector grows, since the vector moves only the owning pointers.
    connections_.push_back(std::make_unique<IOAdapterProxy_Connection>(handle, &functions_));
    return connections_.back().get();
}

IOAdapter_Connection* IOAdapterProxy::openConnection(const char* name, const char* service) {
    if (!functions_.open) {
        setLastError("Function DTC_IO_Open() not found");
        return nullptr;
    }
    DTC_IO_Handle handle = 0;
    const int32_t result = functions_.open(name, service, &handle);
    return adopt(result, handle);
}

IOAdapter_Connection* IOAdapterProxy::createConnection(const char* a, const char* b) {
    if (!functions_.create) {
        setLastError("Function DTC_IO_Create() not found");
        return nullptr;
    }
    DTC_IO_Handle handle = 0;
    const int32_t result = functions_.create(a, b, &handle);
    return adopt(result, handle);
}

void IOAdapterProxy::closeConnection(IOAdapter_Connection* connection) {
    // Compares addresses without dereferencing the argument, so null or an already closed
    // connection matches nothing. Erasing the entry destroys the connection and thereby closes the
    // library's handle.
    auto it = std::find_if(connections_.begin(), connections_.end(),
                           [connection](const auto& owned) { return owned.get() == connection; });
    if (it != connections_.end()) connections_.erase(it);
}

}  // namespace ZK_CORE::DTC
