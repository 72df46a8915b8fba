/* The driver's XDR memory stream and codecs, exported with their plain C names so that callers can
 * write their own argument and result codecs for clnt_call.
 *
 * A stream is a caller-owned xdr_stream over a caller-owned buffer, created with xdrmem_create
 * for one operation: XDR_ENCODE writes values into the buffer, XDR_DECODE reads them back into
 * memory, XDR_FREE releases what a decode allocated (with free) and nulls the caller's pointers.
 * Every codec answers 1 for success and 0 for failure; any other operation code fails.
 *
 * Until the first clnt_create (or the driver's one-time ECOM set-up), 32-bit units are stored in
 * the host's own byte order; from then on they are big-endian, as standard XDR, for the life of
 * the process. Byte strings are never reordered. xdr_double sends the word at the lower address
 * (the low-order half on a little-endian host) first, and xdr_char/xdr_u_char sign-extend the
 * byte, so these two differ from other XDR implementations.
 *
 * Streams are not locked: use each stream from one thread at a time. */
#ifndef KESTREL2_XDR_H
#define KESTREL2_XDR_H

#include <stdint.h>

#include <kestrel2/export.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Operation codes of a stream. */
enum { XDR_ENCODE = 0, XDR_DECODE = 1, XDR_FREE = 2 };

/* The memory stream record (24 bytes on the 32-bit host; pointers widen elsewhere). */
typedef struct xdr_stream {
    int32_t operation; /* XDR_ENCODE, XDR_DECODE or XDR_FREE */
    uint32_t reserved; /* never read or written by the driver */
    uint8_t* cursor;   /* where the next value is read or written */
    uint8_t* base;     /* start of the buffer */
    int32_t remaining; /* bytes between the cursor and the end; negative after a failure */
    void* context;     /* the caller's; the RPC client puts the calling client record here */
} xdr_stream;

/* A codec as passed to the composite codecs: the stream and a pointer to the value. Codecs that
 * take a typed pointer are passed cast to this type. */
typedef int32_t (*xdr_codec)(xdr_stream* stream, void* value);

/* A counted byte string, as xdr_netobj codes it. */
typedef struct xdr_counted_bytes {
    uint32_t length;
    char* bytes;
} xdr_counted_bytes;

/* One entry of an xdr_union table; the table ends with an entry whose codec is null. */
typedef struct xdr_discriminant {
    int32_t value;
    xdr_codec codec;
} xdr_discriminant;

/* ---- Memory stream ---- */

/* Points the stream at `size` bytes at `buffer` for `operation`; reserved and context are kept. */
KESTREL2_API void xdrmem_create(xdr_stream* stream, void* buffer, uint32_t size, int32_t operation);
/* Reads one 32-bit unit. Fails, and every later get or put fails, when 4 bytes do not remain. */
KESTREL2_API int32_t xdrmem_getlong(xdr_stream* stream, int32_t* value);
/* Writes one 32-bit unit; fails as xdrmem_getlong. */
KESTREL2_API int32_t xdrmem_putlong(xdr_stream* stream, const int32_t* value);
/* Copies `length` bytes out of the stream, never reordered; fails when they do not remain. */
KESTREL2_API int32_t xdrmem_getbytes(xdr_stream* stream, void* destination, uint32_t length);
/* Copies `length` bytes into the stream; fails as xdrmem_getbytes. */
KESTREL2_API int32_t xdrmem_putbytes(xdr_stream* stream, const void* source, uint32_t length);
/* The position: bytes between the base and the cursor. */
KESTREL2_API uint32_t xdrmem_getpos(const xdr_stream* stream);
/* Moves the cursor to `position`; fails, changing nothing, when that lies beyond the end. */
KESTREL2_API int32_t xdrmem_setpos(xdr_stream* stream, uint32_t position);
/* Reserves `length` bytes at the cursor and answers their address, or null (changing nothing)
 * when fewer remain. Serves encoding and decoding alike. */
KESTREL2_API uint8_t* xdrmem_inline(xdr_stream* stream, uint32_t length);
/* Does nothing: the buffer belongs to the caller. */
KESTREL2_API void xdrmem_destroy(xdr_stream* stream);

/* ---- Primitive codecs: one 32-bit unit each, except xdr_void (none) and xdr_double (two) ---- */

/* Answers 1 for every operation and touches nothing. */
KESTREL2_API int32_t xdr_void(xdr_stream* stream, void* value);
KESTREL2_API int32_t xdr_int(xdr_stream* stream, int32_t* value);
KESTREL2_API int32_t xdr_u_int(xdr_stream* stream, uint32_t* value);
KESTREL2_API int32_t xdr_long(xdr_stream* stream, int32_t* value);
KESTREL2_API int32_t xdr_u_long(xdr_stream* stream, uint32_t* value);
KESTREL2_API int32_t xdr_uint32_t(xdr_stream* stream, uint32_t* value);
KESTREL2_API int32_t xdr_enum(xdr_stream* stream, int32_t* value);
/* Sign-extended on encode; the low 16 bits of the unit are stored on decode. */
KESTREL2_API int32_t xdr_short(xdr_stream* stream, int16_t* value);
/* Zero-extended on encode; the low 16 bits of the unit are stored on decode. */
KESTREL2_API int32_t xdr_u_short(xdr_stream* stream, uint16_t* value);
/* Both sign-extend the byte on encode (0xFF travels as 0xFFFFFFFF) and store the low 8 bits. */
KESTREL2_API int32_t xdr_char(xdr_stream* stream, char* value);
KESTREL2_API int32_t xdr_u_char(xdr_stream* stream, unsigned char* value);
/* Any non-zero value travels, and is stored, as 1. */
KESTREL2_API int32_t xdr_bool(xdr_stream* stream, int32_t* value);
/* The IEEE 754 bit pattern as one unit. */
KESTREL2_API int32_t xdr_float(xdr_stream* stream, float* value);
/* Two units: the word at the lower address first. */
KESTREL2_API int32_t xdr_double(xdr_stream* stream, double* value);

/* ---- Composite codecs ----
 * Decoding into a null pointer allocates with malloc; the same codec under XDR_FREE frees that
 * memory and nulls the pointer. A maximum is checked before anything is allocated. */

/* `count` bytes, zero-padded to a multiple of 4; no length on the wire. */
KESTREL2_API int32_t xdr_opaque(xdr_stream* stream, void* bytes, uint32_t count);
/* A length unit (at most `maximum`), then the bytes as xdr_opaque. */
KESTREL2_API int32_t xdr_bytes(xdr_stream* stream, char** bytes, uint32_t* length,
                               uint32_t maximum);
/* xdr_bytes of the record's bytes and length, with a maximum of 1024. */
KESTREL2_API int32_t xdr_netobj(xdr_stream* stream, xdr_counted_bytes* record);
/* A length unit without the terminator (at most `maximum`), then the characters; a null text
 * encodes as the empty string. A decode always terminates the text. */
KESTREL2_API int32_t xdr_string(xdr_stream* stream, char** text, uint32_t maximum);
/* xdr_string without a length limit. */
KESTREL2_API int32_t xdr_wrapstring(xdr_stream* stream, char** text);
/* A count unit (at most `maximum`), then each element by `element`; a decode into a null array
 * allocates count x element_size zeroed bytes. */
KESTREL2_API int32_t xdr_array(xdr_stream* stream, void** array, uint32_t* count, uint32_t maximum,
                               uint32_t element_size, xdr_codec element);
/* As xdr_array, but the elements travel as one block in the host's memory representation, padded
 * to a multiple of 4 (the pad bytes are not written); `element` is not used. */
KESTREL2_API int32_t xdr_array_same(xdr_stream* stream, void** array, uint32_t* count,
                                    uint32_t maximum, uint32_t element_size, xdr_codec element);
/* `count` elements by `element`, no count on the wire. */
KESTREL2_API int32_t xdr_vector(xdr_stream* stream, void* array, uint32_t count,
                                uint32_t element_size, xdr_codec element);
/* The record by its codec; a decode into a null pointer allocates `size` zeroed bytes. */
KESTREL2_API int32_t xdr_reference(xdr_stream* stream, void** record, uint32_t size,
                                   xdr_codec codec);
/* A boolean unit (1 when a record follows), then the record as xdr_reference. */
KESTREL2_API int32_t xdr_pointer(xdr_stream* stream, void** record, uint32_t size, xdr_codec codec);
/* The discriminant as xdr_enum, then the body by the table's codec for it, else by
 * `default_codec`; fails when neither exists. */
KESTREL2_API int32_t xdr_union(xdr_stream* stream, int32_t* discriminant, void* body,
                               const xdr_discriminant* table, xdr_codec default_codec);

/* Runs `codec` on the value. xdr_string gets no length limit; xdr_opaque gets the count
 * 0xFFFFFFFF, which no stream holds, so it fails when encoding or decoding. Every composite codec
 * calls its element and arm codecs through this. A null codec fails. */
KESTREL2_API int32_t call_indirect_xdr_func(xdr_codec codec, xdr_stream* stream, void* value);

#ifdef __cplusplus
}
#endif

#endif
