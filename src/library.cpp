// The shared driver library: its exported C functions live in the subsystem libraries linked into
// it. This file only anchors the target; process attach and detach are the static objects of the
// subsystems, built when the library is loaded and destroyed when it is unloaded.
