/* A C caller of the driver that declares two codecs itself, without dllimport, as much C code
 * does: the linker then gives it an import stub of its own for each, and the addresses taken here
 * are those stubs (a jump through the program's import address table), not the DLL's functions. */
#include <stdint.h>

struct xdr_stream;
int32_t xdr_string(struct xdr_stream* stream, char** value, uint32_t limit);
int32_t xdr_opaque(struct xdr_stream* stream, void* value, uint32_t count);

typedef void (*any_function)(void);

any_function stubOfXdrString(void) { return (any_function)&xdr_string; }
any_function stubOfXdrOpaque(void) { return (any_function)&xdr_opaque; }
