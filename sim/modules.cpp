// Module start and the service descriptor (see modules.h).
#include "modules.h"

#include <cstring>
#include <optional>

#include "probesvc_service.h"
#include "xdr/probesvc_protocol.h"

namespace dtcsim {

namespace {

// Fills the eight places after "0x" from the right, the lowest four bits first, so leading zeros
// stay: 0x2A gives "0x0000002A".
std::string hex(std::uint32_t value) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text = "0x00000000";
    for (int i = 9; i >= 2; --i, value >>= 4) text[i] = digits[value & 15];
    return text;
}

// Target words are little-endian (see memory.h).
std::uint32_t littleWord(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    // Each byte is promoted to int before its shift. The top byte is cast to unsigned first,
    // because 0x80 or more shifted by 24 would not fit a signed int. Bytes 56 53 32 4B (hex) give
    // 0x4B325356.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// True when [address, address + length) lies inside one allocation of the module.
bool owned(const TargetMemory& target, std::uint32_t address, std::uint64_t length) {
    // A range that starts in one allocation and ends in the next is refused even if the two touch,
    // since one allocation must hold it whole.
    for (const auto& range : target.moduleAllocations())
        if (range.holds(address, length)) return true;
    return false;
}

// What readDescriptor hands to startModule: the name already copied out of target memory, and the
// version read as signed.
struct Descriptor {
    std::string name;
    std::int32_t version = 0;
};

// The service a valid descriptor at `address` names; empty with `reason` otherwise.
std::optional<Descriptor> readDescriptor(const TargetMemory& target, std::uint32_t address,
                                         std::string& reason) {
    // Any address can be read, as memory never written reads as zero. A wrong entry address
    // therefore ends at the magic test, usually with magic 0x00000000 in the reason.
    const auto words = target.bytes().read(address, kDescriptorSize);
    const std::uint32_t magic = littleWord(words, 0);
    if (magic != kDescriptorMagic)
        return reason = "no descriptor: magic " + hex(magic), std::nullopt;
    if (!owned(target, address, kDescriptorSize))
        return reason = "descriptor at " + hex(address) + " is not in the module's memory",
               std::nullopt;
    const std::uint32_t nameAddress = littleWord(words, 4);
    // Reads the full 64 bytes, which may run past the module's memory. Only the part up to the NUL
    // has to be owned, so a short name at the end of an allocation still passes.
    const auto bytes = target.bytes().read(nameAddress, kLongestServiceName);
    const auto* end =
        static_cast<const std::uint8_t*>(std::memchr(bytes.data(), 0, kLongestServiceName));
    if (!end)
        return reason = "name at " + hex(nameAddress) + " has no NUL within 64 bytes", std::nullopt;
    const auto length = static_cast<std::size_t>(end - bytes.data());
    // The 1 added is the NUL: the name "probesvc" needs nine owned bytes.
    if (!owned(target, nameAddress, length + 1))
        return reason = "name at " + hex(nameAddress) + " is not in the module's memory",
               std::nullopt;
    if (length == 0) return reason = "name at " + hex(nameAddress) + " is empty", std::nullopt;
    return Descriptor{std::string(bytes.begin(), bytes.begin() + static_cast<long>(length)),
                      static_cast<std::int32_t>(littleWord(words, 8))};
}

// The procedures of a service a module exports: the simulator serves probesvc; other services
// are exported without procedures.
std::vector<Procedure> proceduresOf(const Descriptor& descriptor) {
    namespace probe = ZK_CORE::DTC::probesvc;
    if (descriptor.name == probe::kServiceName && descriptor.version == probe::kVersion)
        return probesvcProcedures();
    return {};
}

}  // namespace

// Every call journals one `start` event, whether or not a service was exported. An empty `reason`
// means success; otherwise it comes from readDescriptor or from the duplicate check below.
void startModule(Dtc& dtc, std::uint32_t connection, std::uint32_t address) {
    TargetMemory& target = dtc.target();
    std::string reason;
    // Has to come before closeModule, because the ownership checks go through the allocations of
    // the module being started.
    const auto descriptor = readDescriptor(target, address, reason);
    target.closeModule();
    nlohmann::json event{{"connection", connection}, {"address", address}, {"exported", nullptr}};
    if (descriptor) {
        // Name and version together identify a service. A second start of the same pair keeps the
        // first id and exports nothing, while another version of the same name gets an id of its
        // own.
        const std::uint16_t known = dtc.services().lookup(descriptor->name, descriptor->version);
        if (known != HANDLE_ECOM_NO_SERVICE) {
            reason = "service " + descriptor->name + " version " +
                     std::to_string(descriptor->version) + " is already exported as " +
                     std::to_string(known);
        } else {
            const std::uint16_t id = dtc.services().add(descriptor->name, descriptor->version,
                                                        proceduresOf(*descriptor));
            dtc.journal().record("export", {{"connection", connection},
                                            {"service", descriptor->name},
                                            {"version", descriptor->version},
                                            {"id", id},
                                            {"address", address}});
            event["exported"] = id;
            event["name"] = descriptor->name;
            event["version"] = descriptor->version;
        }
    }
    if (!reason.empty()) event["reason"] = reason;
    dtc.journal().record("start", event);
}

}  // namespace dtcsim
