// The configuration service's handlers (see conf_service.h). Each decodes its arguments into a
// zeroed record with the shared codec, does its work on the DTC's configuration state, encodes
// its result record and frees what the decode allocated by running the codec under XDR_FREE.
#include "conf_service.h"

#include <algorithm>
#include <climits>

#include "dtc.h"
#include "fpga_image.h"
#include "package/package.h"
#include "shell.h"
#include "xdr/conf_protocol.h"

namespace dtcsim {

namespace conf = ZK_CORE::DTC::CONF;

namespace {

// A single non-zero status stands for every failure in these handlers; the caller learns the
// reason by reading the variable "_error".
constexpr std::int32_t kFailed = 1;
// What the fault switch conf-block-40000 makes of a variable chunk.
constexpr std::uint32_t kOversizedBlock = 40000;

// Storage that a result record points into while it is encoded.
struct ReplyStore {
    // The block points into bytes, and a result's continuation or offset pointer points at number,
    // so the store has to stay alive and unchanged until the result is encoded. serve therefore
    // owns it, not the work function.
    std::vector<std::uint8_t> bytes;
    conf::DataBlock block;
    std::int32_t number = 0;

    // Takes the data over before its address is read, so the block describes the store's own copy.
    // Calling it again replaces the previous block, and the returned pointer is valid only as long
    // as the store.
    conf::DataBlock* holding(std::vector<std::uint8_t> data) {
        bytes = std::move(data);
        block = conf::DataBlock{static_cast<std::uint32_t>(bytes.size()), bytes.data(),
                                static_cast<std::uint32_t>(bytes.size())};
        return &block;
    }
};

// Keeps the reason of a failure in "_error" and answers the failed status.
std::int32_t failed(Dtc& dtc, std::uint8_t procedure, const std::string& text) {
    // The variable gets the text in a form that fits on one line, while the journal gets it
    // unaltered, so the two can differ for a text with line feeds.
    dtc.conf().variables.setError(text);
    dtc.journal().record("conf_error", {{"procedure", procedure}, {"error", text}});
    return kFailed;
}

// A decoded string pointer can be null, and building a std::string from null is undefined, so null
// is treated as the empty string.
std::string text(const char* value) { return value ? value : ""; }

// The work function is a template argument of serve, so each procedure gets a handler of its own
// and a function with the wrong argument or result record does not compile.
template <typename P>
using Work = std::int32_t (*)(Dtc&, typename P::Arguments&, typename P::Result&, ReplyStore&);

// The handler of procedure P: decode, the fault switch or the work, encode.
template <typename P, Work<P> work>
RpcStatus serve(CallContext& call, const std::uint8_t* arguments, std::size_t length,
                std::vector<std::uint8_t>& results) {
    // Runs one call from start to end. A procedure's own failure still yields a normal reply with
    // a failed status; the RPC error codes are kept for records that cannot be decoded or encoded.
    Dtc& dtc = call.dtc;
    // The decoded record stays alive until serve returns, because the work functions read strings
    // and blocks through its pointers.
    Decoded<typename P::Arguments> decoded(arguments, length);
    // Arguments that do not decode end the call before any state, "_error" or the journal is
    // touched.
    if (!decoded.ok) return kStatusCannotDecode;
    // Zeroed, so that a procedure that fails before filling its result sends no stray pointers or
    // numbers beside the status.
    typename P::Result result{};
    ReplyStore store;
    const Switches& switches = dtc.switches();
    // The fault takes the place of the work: the procedure changes nothing of its own, but its
    // reason lands in "_error" as a real failure's would.
    if (switches.failProcedure == P::number) {
        dtc.journal().record("fault", {{"procedure", P::number}, {"error", switches.failError}});
        result.status = failed(dtc, P::number, switches.failError);
    } else {
        result.status = work(dtc, decoded.value, result, store);
    }
    // A one-way procedure has done its work by now, but no result is encoded and its status is
    // dropped, so a failure shows only in "_error" and the journal.
    if (P::oneWay) return kStatusOk;
    // Room for the chunk and the few units around it.
    const std::size_t room = store.bytes.size() + 64;
    // The room follows the stored bytes, so the 40000-byte fault block gets 40064 bytes rather
    // than overrunning a fixed size.
    return encodeRecord(result, room, results) ? kStatusOk : kStatusCannotEncode;
}

// Lists the variables over several calls. The caller passes back the continuation it was given
// until it gets 0; a missing continuation starts at the first variable.
std::int32_t readVariables(Dtc& dtc, conf::ReadVariablesArguments& in,
                           conf::ReadVariablesResult& out, ReplyStore& store) {
    const std::int32_t first = in.continuation ? *in.continuation : 0;
    // Checked before the cast to size_t below, where a negative number would turn into a huge
    // index.
    if (first < 0)
        return failed(dtc, 0, "read variables: bad continuation " + std::to_string(first));
    std::size_t next = 0;
    std::string chunk =
        dtc.conf().variables.chunk(static_cast<std::size_t>(first), conf::kBlockSize, next);
    std::vector<std::uint8_t> bytes(chunk.begin(), chunk.end());
    // The fault: a block larger than any host buffer, the lines followed by zero bytes.
    if (dtc.switches().confBlock40000) bytes.resize(kOversizedBlock, 0);
    out.block = store.holding(std::move(bytes));
    // The result holds only a pointer to the continuation, so the number is kept in the store,
    // which outlives this function.
    store.number = static_cast<std::int32_t>(next);
    out.continuation = &store.number;
    // The length is taken from the store because the local vector was moved away above; it
    // includes the fault's zero bytes.
    dtc.journal().record(
        "variables_read",
        {{"first", first}, {"length", store.bytes.size()}, {"continuation", store.number}});
    return 0;
}

// Lines that cannot be applied are skipped and do not fail the call, so the journal, which lists
// just the accepted variables, is where to see what took effect.
std::int32_t writeVariables(Dtc& dtc, conf::WriteVariablesArguments& in, conf::StatusResult&,
                            ReplyStore&) {
    const auto applied = dtc.conf().variables.applyLines(in.block.bytes, in.block.length);
    nlohmann::json variables = nlohmann::json::object();
    // A name given twice keeps its last value here, as it does in the variables: "a=1" followed by
    // "a=2" is recorded as 2.
    for (const auto& [name, value] : applied) variables[name] = value;
    dtc.journal().record("variables_written",
                         {{"length", in.block.length}, {"variables", variables}});
    return 0;
}

std::int32_t storeFile(Dtc& dtc, conf::StoreFileArguments& in, conf::StatusResult&, ReplyStore&) {
    // The block is optional: without one, the store is asked to write zero bytes from a null
    // pointer.
    const std::uint8_t* bytes = in.block ? in.block->bytes : nullptr;
    const std::uint32_t length = in.block ? in.block->length : 0;
    // A faulty store keeps all but the chunk's last byte and still answers success.
    const bool corrupt = dtc.switches().corruptStore && length > 0;
    std::string error;
    if (!dtc.conf().staging.store(text(in.path), bytes, corrupt ? length - 1 : length,
                                  text(in.mode), error))
        return failed(dtc, 2, "store: " + error);
    // Per chunk: build the event only when there is a journal to take it.
    if (dtc.journal().enabled()) {
        // The length is what the caller sent, not what was kept: a 100-byte chunk under the fault
        // stores 99 bytes and is recorded as 100 with "corrupted" set.
        nlohmann::json event{{"path", text(in.path)}, {"mode", text(in.mode)}, {"length", length}};
        if (corrupt) event["corrupted"] = true;
        dtc.journal().record("store", event);
    }
    return 0;
}

std::int32_t runCommand(Dtc& dtc, conf::CommandArguments& in, conf::CommandResult& out,
                        ReplyStore& store) {
    std::string output, error;
    // The shell object lasts for one command; what must survive between commands, such as mounts,
    // is kept in the configuration state it is given.
    Shell shell(dtc.conf(), dtc.journal(), dtc.switches());
    if (!shell.run(text(in.command), 3, output, error)) return failed(dtc, 3, error);
    // The host's output buffer holds one block: a longer output is cut there.
    if (output.size() > conf::kBlockSize) output.resize(conf::kBlockSize);
    out.block = store.holding(std::vector<std::uint8_t>(output.begin(), output.end()));
    return 0;
}

// Uses the same shell as runCommand but drops the output, so only the status and a failure's
// reason remain.
std::int32_t runDetached(Dtc& dtc, conf::TextArgument& in, conf::StatusResult&, ReplyStore&) {
    std::string output, error;
    Shell shell(dtc.conf(), dtc.journal(), dtc.switches());
    if (!shell.run(text(in.text), 4, output, error)) return failed(dtc, 4, error);
    return 0;
}

std::int32_t restoreDefaults(Dtc& dtc, conf::NoArguments&, conf::StatusResult&, ReplyStore&) {
    dtc.conf().variables.restoreDefaults();
    dtc.journal().record("restore", {{"via", "procedure"}});
    return 0;
}

// Only leaves a request: the non-empty text marks a restart as pending and says who asked. The
// handler itself goes on to finish its call.
std::int32_t restart(Dtc& dtc, conf::NoArguments&, conf::StatusResult&, ReplyStore&) {
    dtc.conf().restartRequest = "procedure 6";
    return 0;
}

std::int32_t checksum(Dtc& dtc, conf::TextArgument& in, conf::ChecksumResult& out, ReplyStore&) {
    std::uint32_t crc = 0;
    std::string error;
    if (!dtc.conf().staging.checksum(text(in.text), crc, error))
        return failed(dtc, 7, "checksum: " + error);
    // The wire field is signed, so the cast keeps the bits and not the number: a CRC of 0xFFFFFFFF
    // travels as -1, while the journal shows 4294967295.
    out.checksum = static_cast<std::int32_t>(crc);
    dtc.journal().record("checksum", {{"path", text(in.text)}, {"crc32", crc}});
    return 0;
}

// Reads one block from the given offset and answers the offset that follows it, so a caller
// fetches a long file by passing each answer into the next call.
std::int32_t fetchFile(Dtc& dtc, conf::FetchFileArguments& in, conf::FetchFileResult& out,
                       ReplyStore& store) {
    const std::int32_t offset = in.offset ? *in.offset : 0;
    const std::string path = text(in.path);
    // A negative offset must stop here, since the cast to 64 unsigned bits below would make it an
    // enormous position.
    if (offset < 0)
        return failed(dtc, 8, "fetch: " + path + ": bad offset " + std::to_string(offset));
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!dtc.conf().staging.fetch(path, static_cast<std::uint64_t>(offset), conf::kBlockSize, bytes,
                                  error))
        return failed(dtc, 8, "fetch: " + error);
    const auto count = static_cast<std::int32_t>(bytes.size());
    // The offset travels as a signed 32-bit number: files end before 2 GiB.
    if (count > INT32_MAX - offset) return failed(dtc, 8, "fetch: " + path + ": too large");
    out.block = store.holding(std::move(bytes));
    // The check above keeps this sum in range: at offset 2147483000 only 647 more bytes are
    // allowed, so a count of 1000 is refused before the addition.
    store.number = offset + count;
    out.offset = &store.number;
    out.count = count;
    if (dtc.journal().enabled())
        dtc.journal().record("fetch", {{"path", path}, {"offset", offset}, {"count", count}});
    return 0;
}

// Nothing is written to the named targets: the package is read and its images are counted and
// journalled as simulated.
std::int32_t install(Dtc& dtc, conf::TextArgument& in, conf::InstallResult& out, ReplyStore&) {
    const std::string path = text(in.text);
    std::vector<std::uint8_t> bytes;
    std::vector<PackageMember> members;
    std::string error;
    if (!dtc.conf().staging.readAll(path, bytes, error)) return failed(dtc, 9, "install: " + error);
    if (!readPackage(bytes, members, error))
        return failed(dtc, 9, "install: " + path + ": " + error);
    // The DTC's installer writes the images a package carries: root file system, kernel,
    // application. Its result is how many it wrote; what it wrote runs from the next restart on,
    // reporting the version the package declares.
    static const std::pair<const char*, const char*> kImages[] = {
        {"rootfs.tar.gz", "/dev/mtd5"}, {"uImage", "/dev/mtd4"}, {"application.tar.gz", "/opt"}};
    nlohmann::json written = nlohmann::json::array();
    // Names must match exactly and other members are passed over, so a package with "uImage",
    // "application.tar.gz" and one unlisted member answers 2. A package with no image succeeds
    // with 0.
    for (const auto& member : members) {
        for (const auto& [image, target] : kImages) {
            if (member.name != image) continue;
            written.push_back(
                {{"image", image}, {"target", target}, {"bytes", member.bytes.size()}});
        }
    }
    out.result = static_cast<std::int32_t>(written.size());
    nlohmann::json event{{"path", path}, {"written", written}, {"simulated", true}};
    // The version is kept only when at least one image was written, so a package that installs
    // nothing cannot change what the next restart reports.
    const std::string version = packageVersion(members);
    if (!written.empty() && !version.empty())
        event["version"] = dtc.conf().installedVersion = version;
    dtc.journal().record("install", event);
    return 0;
}

std::int32_t removeFile(Dtc& dtc, conf::TextArgument& in, conf::StatusResult&, ReplyStore&) {
    std::string error;
    if (!dtc.conf().staging.remove(text(in.text), error))
        return failed(dtc, 10, "remove: " + error);
    dtc.journal().record("remove", {{"path", text(in.text)}, {"via", "procedure"}});
    return 0;
}

// Checks that the staged file reads as an FPGA image and journals it; the register map is left
// alone, and the force flag is only recorded.
std::int32_t programFpga(Dtc& dtc, conf::ProgramFpgaArguments& in, conf::StatusResult&,
                         ReplyStore&) {
    std::vector<std::uint8_t> image;
    std::string error;
    if (!dtc.conf().staging.readAll(text(in.path), image, error))
        return failed(dtc, 11, "program fpga: " + error);
    FpgaImage checked;
    if (!readFpgaImage(image, checked))
        return failed(dtc, 11, "program fpga: " + text(in.path) + ": not an FPGA image");
    dtc.journal().record("fpga_program", {{"path", text(in.path)},
                                          {"force", in.force},
                                          {"kind", checked.kind},
                                          {"bytes", image.size()},
                                          {"simulated", true}});
    return 0;
}

std::int32_t readFpga(Dtc& dtc, conf::FpgaAddress& in, conf::FpgaReadResult& out, ReplyStore&) {
    const auto address = static_cast<std::uint32_t>(in.address);
    const auto& registers = dtc.conf().fpgaRegisters;
    // Looked up with find, because indexing the map would add an entry for every address that is
    // merely read.
    auto found = registers.find(address);
    out.value = found == registers.end() ? 0 : found->second;
    dtc.journal().record("fpga_read", {{"address", address}, {"value", out.value}});
    return 0;
}

std::int32_t writeFpga(Dtc& dtc, conf::FpgaWriteArguments& in, conf::StatusResult&, ReplyStore&) {
    // The signed address becomes the same unsigned key as in readFpga, so a negative address reads
    // back what was written to it.
    const auto address = static_cast<std::uint32_t>(in.address);
    dtc.conf().fpgaRegisters[address] = in.value;
    dtc.journal().record("fpga_write", {{"address", address}, {"value", in.value}});
    return 0;
}

// Takes number, name and one-way flag from the same P that types the handler, so a row cannot pair
// one procedure's number with another's records.
template <typename P, Work<P> work>
Procedure row() {
    return Procedure{P::number, P::name, P::oneWay, serve<P, work>};
}

}  // namespace

std::vector<Procedure> confProcedures() {
    // Rows must stand in number order without gaps, starting at 0. A row out of place makes the
    // check below return an empty table, not one that sends calls to the wrong handler.
    std::vector<Procedure> procedures = {
        row<conf::ReadVariables, readVariables>(),
        row<conf::WriteVariables, writeVariables>(),
        row<conf::StoreFile, storeFile>(),
        row<conf::RunCommand, runCommand>(),
        row<conf::RunDetached, runDetached>(),
        row<conf::RestoreDefaults, restoreDefaults>(),
        row<conf::Restart, restart>(),
        row<conf::Checksum, checksum>(),
        row<conf::FetchFile, fetchFile>(),
        row<conf::Install, install>(),
        row<conf::RemoveFile, removeFile>(),
        row<conf::ProgramFpga, programFpga>(),
        row<conf::ReadFpga, readFpga>(),
        row<conf::WriteFpga, writeFpga>(),
    };
    // The table is indexed by procedure number.
    for (std::size_t i = 0; i < procedures.size(); ++i)
        if (procedures[i].number != i) return {};
    return procedures;
}

}  // namespace dtcsim
