// The one place where the driver's layers are wired together. The ECOM layer sits below RPC and
// the loader yet needs them at run time: its one-time set-up creates the RPC service registry,
// its receive pump hands every RPC message to the RPC dispatcher, and its service open makes the
// firmware loader object. installDriverLayers() registers those three with ECOM.
//
// Who calls it: the shared library's load step, and every program that links the layers
// statically (the kestrel2 tool, tests, benchmarks); the simulator does not use ECOM. A program
// that does not call it opens connections but fails every wait for a reply at once, with a
// reported RpcenvException.
#pragma once

namespace ZK_CORE::DTC {

// Registers the RPC set-up, the message dispatcher and the firmware loader factory with ECOM.
// Idempotent and cheap (three stores); call it before the first RPCENV_Open_Named_Service, from
// the thread that uses the driver.
void installDriverLayers();

}  // namespace ZK_CORE::DTC
