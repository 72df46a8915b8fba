// The peer of the adapter benchmarks: a libtirpc server with a null procedure on TCP loopback,
// run by a thread of the benchmark, and a client bound to it.
#pragma once

namespace k2bench {

class TirpcNull {
  public:
    TirpcNull();
    ~TirpcNull();
    // One null-procedure call; true when it succeeded.
    bool call();

  private:
    struct State;
    State* state_;
};

}  // namespace k2bench
