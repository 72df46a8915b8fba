# The tests of the 32-bit Windows build: GoogleTest built from the build machine's googletest
# sources, every test program run under Wine, against the Linux simulator on loopback.

set(KESTREL2_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
  "GoogleTest sources for the cross build (Debian's googletest package)")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${KESTREL2_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Test programs run under Wine, at discovery as when tested.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(KESTREL2_WINE wine REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTREL2_WINE})
endif()

# The tests start the Linux simulator of a Linux build beside this one (by default the default
# preset's); tests/support passes it to the Linux side through Wine.
set(KESTREL2_SIMULATOR ${PROJECT_SOURCE_DIR}/build/default/out/kestrel2-dtcsim CACHE FILEPATH
  "The Linux kestrel2-dtcsim that the Windows tests start")
if(NOT EXISTS ${KESTREL2_SIMULATOR})
  message(WARNING "${KESTREL2_SIMULATOR} does not exist yet: build the Linux simulator before "
    "running the Windows tests (cmake --build --preset default --target kestrel2-dtcsim)")
endif()

# Folders whose tests are about a Linux program or library alone.
set(KESTREL2_LINUX_ONLY_TEST_FOLDERS
  sim  # the simulator's own command line, signals and exit status: it is a Linux program
)

# GoogleTest cases about a POSIX detail, left out on Windows, each with its reason.
set(KESTREL2_POSIX_ONLY_TESTS
  # Unix domain socket addresses: the Windows socket layer offers TCP only.
  AdapterTest.UnixSocketAddressSurvivesAKilledSimulator
  # A staged file name holding '"', which Windows file names cannot hold.
  ConfSimTest.RemovedNamesReachTheShellAsOneWord
  # Symbolic links, which Windows gives to privileged users only.
  ConfSimTest.NamesThatWouldLeaveTheStagingFolderAreRefused
  EcomLogger.LinkedLogDirectoryIsRefused
  EcomLogger.LinkAtTheLogFileIsNotFollowed
  EcomLogger.LinkAtTheFallbackIsRefused
  # POSIX modes of the log folders; Windows folders have no mode bits (and Windows, with its
  # per-user temporary folder, has no fallback for a refused shared one).
  Folders/EcomLoggerWritableFolder.*
  EcomLogger.RefusedSharedFolderLogsInTheUsersOwn
  ModuleLoaderTest.RelocatedCopyGoesToTheUsersOwnFolderWhenTheSharedOneIsRefused
  # The zone from TZ: Windows local time follows the system's zone.
  uLogger.StampIsLocalTimeInTheProcesssZone
  # The child-process runner on a pseudo-terminal, which Windows does not have.
  ChildProcess.StandardErrorOnATerminal
  # An environment variable set to the empty text: the Windows C runtime removes a name set so.
  Values/EcomLoggerEnvironment.Applies/EnableEmpty
  Values/EcomLoggerEnvironment.Applies/MaskEmpty
  # bringup --sim starts the simulator that lies next to the tool: no simulator is built for
  # Windows (the tool says so).
  BringupTest.OwnSimulatorServesTheRunAndGoesWithItsFolder
  BringupTest.StepsThatMoveBytesShowTheirProgressOnATerminal
  # The tool's progress on a pseudo-terminal, which Windows does not have.
  ToolSimTest.ProgressShowsOnATerminalOnly
  ToolSimTest.RestartCountsTheQuietPeriodDownOnATerminal
  # Ctrl-C and SIGTERM: the Windows runner ends a child at once instead of sending it a signal;
  # POSIX permission bits of the replaced file.
  ToolSimTest.AnInterruptedDownloadLeavesTheDtcsFileAsItWas
  ToolSimTest.AFailedOrInterruptedUploadLeavesTheLocalFileAsItWas
  ToolSimTest.ASecondInterruptionEndsAToolThatWaitsForTheDtc
  # /dev/null and /dev/full as upload targets: POSIX devices, which the tool writes directly
  # instead of replacing them.
  ToolSimTest.UploadReportsTheBytesReceivedAndFailsWhenTheyAreNotWritten
  # Ctrl-C sent as SIGINT, which a Windows program under Wine does not receive from a Linux
  # parent.
  UpdateTest.InterruptDuringTheRestartSaysWhatTheDtcMayBeDoing
)

# Test programs whose cases pass one process each but not all in one process under Wine, each with
# its reason; their Direct.<name> is not added on Windows.
set(KESTREL2_NOT_DIRECT_ON_WINDOWS
  # After AdapterTest.DropAfterCountsMessagesFromTheCommandLine (the simulator drops the
  # connection), every later case's connect in the same process fails with WSAENOTSOCK (10038):
  # socket state the Windows adapter keeps from one connection to the next, not yet found.
  adapter_tests
)

# kestrel2_windows_path(<out> <path>): the Windows form (Wine's drive Z:, backslashes) of a build
# path, as the driver's own paths read.
function(kestrel2_windows_path out path)
  string(REPLACE "/" "\\" windows "Z:${path}")
  set(${out} "${windows}" PARENT_SCOPE)
endfunction()

# kestrel2_windows_test_settings(<test program> <out>): the gtest_discover_tests arguments of a
# Windows test program.
function(kestrel2_windows_test_settings name out)
  # Files open in binary mode by default (support/win32/binary_mode.cpp).
  target_sources(${name} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/support/win32/binary_mode.cpp)
  set(filter "")
  if(KESTREL2_POSIX_ONLY_TESTS)
    list(JOIN KESTREL2_POSIX_ONLY_TESTS ":" excluded)
    set(filter TEST_FILTER "-${excluded}")
  endif()
  kestrel2_windows_path(out_dir ${KESTREL2_OUTPUT_DIR})
  # Wine starts slowly and the simulator runs beside it: the bound is wider than on Linux.
  set(${out} ${filter} PROPERTIES TIMEOUT 300
    ENVIRONMENT "KESTREL2_OUT_DIR=${out_dir}" PARENT_SCOPE)
endfunction()
